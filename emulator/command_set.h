// The commands the emulated devices answer: the standard commands of a disk
// (standard_commands.h) and the array's vendor command set
// (protocol/rscc_wire.h). A request the
// device refuses is answered with CHECK CONDITION and fixed-format sense
// data: ILLEGAL REQUEST 20/00 for an unknown command, 24/00 for a bad CDB
// field, 26/xx for bad parameter data, NOT READY 04/03 for an object not
// ready yet, ABORTED COMMAND 55/03 when the array lacks the resources. Not
// thread-safe: the caller holds the store's lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "base/tree_copy.h"
#include "emulator/array_model.h"
#include "protocol/scsi_standard.h"

namespace vosk::emulator {

struct CommandInput {
  std::span<const std::uint8_t> cdb;
  bool data_in = true;
  std::span<const std::uint8_t> data_out;  // data-out commands: the bytes sent
  std::uint32_t allocation = 0;            // data-in commands: the room for the reply
};

struct CommandOutput {
  std::uint8_t status = scsi::kScsiStatusGood;
  std::vector<std::uint8_t> sense;  // empty with GOOD status
  std::vector<std::uint8_t> data;   // data-in reply, at most the allocation
  // Whether executing the command changed the state; only then is the
  // state written again.
  bool changed_state = true;
  // What copying a LUN's data took, for a command that copied it.
  std::optional<CopyStats> copy = std::nullopt;
};

// What a command works with besides the state.
struct CommandContext {
  std::int64_t now_ms = 0;  // wall-clock time in milliseconds, for tasks that take time
  // The state root whose "lun-data" holds the disks' data (see lun_data.h);
  // null for a world kept in memory, which has no data.
  const std::filesystem::path* data_root = nullptr;
};

// CHECK CONDITION with fixed-format sense data carrying `code`.
CommandOutput CheckCondition(scsi::SenseCode code);
// The same with ILLEGAL REQUEST 24/00, a field of the CDB the device
// refuses.
CommandOutput BadCdbField();

// Executes one command that reached `device`. Taking a snapshot copies the
// LUN's data and deleting one removes the snapshot's; when that fails the
// command throws (std::system_error or std::filesystem::filesystem_error)
// and must not be kept: the state is then half changed.
CommandOutput ExecuteCommand(EmulatorState& state, const HostPath& device,
                             const CommandInput& input, const CommandContext& context);

// Whether a snapshot's replication has ended by `now_ms`, and the deletion,
// with their exported LUNs, paths and data, of the snapshots whose
// replication has ended by the context's time (answering whether there were
// any; throws as ExecuteCommand).
bool ReplicationsEnded(const EmulatorState& state, std::int64_t now_ms);
bool FinishReplications(EmulatorState& state, const CommandContext& context);

}  // namespace vosk::emulator
