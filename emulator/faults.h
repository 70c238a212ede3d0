// Fault injection: which of the injected faults a command meets, and what
// they do to it. Counting a fault's uses changes the state.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "emulator/array_model.h"
#include "emulator/command_set.h"

namespace vosk::emulator {

struct FaultEffects {
  std::uint32_t latency_ms = 0;
  std::optional<std::uint32_t> host_error;
  std::optional<CommandOutput> answer;        // replaces executing the command
  std::optional<std::uint32_t> reply_length;  // cuts or pads the reply
  bool counted = false;                       // a fault's uses were counted: the state changed
};

// Applies the faults that match `cdb`, counting their uses. Latency adds
// up; of the faults that decide the answer the first in the list wins.
FaultEffects TakeFaults(std::vector<Fault>& faults, std::span<const std::uint8_t> cdb);

}  // namespace vosk::emulator
