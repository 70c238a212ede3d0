// Where the emulator keeps its state: a file under the state root, so that
// separate processes see one array, or memory, for benchmarks and tests that
// need no persistence. Each transaction runs alone among all users of the
// store, in any process, on the newest state. Thread-safe.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "emulator/array_model.h"
#include "emulator/command_log.h"

namespace vosk::emulator {

// A state file that does not parse. It is never overwritten: fix or remove it.
class EmulatorStateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class EmulatorStore {
 public:
  virtual ~EmulatorStore() = default;

  // Runs `body` on the newest state and keeps its changes when it answers
  // true. Throws EmulatorStateError, std::system_error for I/O failures, or
  // what `body` throws (the state is then unchanged).
  virtual void Transact(const std::function<bool(EmulatorState&)>& body) = 0;

  // Runs `body` on the newest state without changing it. Throws as Transact.
  virtual void Read(const std::function<void(const EmulatorState&)>& body) = 0;

  // Runs `body` on the newest state in place, without a copy, for work that
  // mostly changes nothing (a command): the state is written only when
  // `body` answers true. `body` must answer true whenever it changed the
  // state. When it throws, the file store reads its state again at the next
  // call; the memory store keeps what `body` did. Throws as Transact.
  virtual void Apply(const std::function<bool(EmulatorState&)>& body) = 0;

  // Numbers `command` with the next command number and appends it to the
  // command log. The numbers go on across ClearLog. REQUIRES: inside an
  // Apply or Transact body.
  virtual void Log(LoggedCommand& command) = 0;

  // Commands numbered so far.
  virtual std::uint64_t CommandCount() = 0;

  virtual std::vector<LoggedCommand> ReadLog() = 0;
  virtual void ClearLog() = 0;

  // The directory the store keeps its files in, which is also the state
  // root of the disks' data (see lun_data.h); nothing for a store in
  // memory, whose world has no data.
  virtual std::optional<std::filesystem::path> Directory() const = 0;
};

// The store in `directory`: "array.json" (state), "array.json.lock",
// "array-commands.log", and "array-commands.count" (the last command number,
// 8 bytes little-endian, written in place).
std::unique_ptr<EmulatorStore> MakeFileStore(const std::filesystem::path& directory);

std::unique_ptr<EmulatorStore> MakeMemoryStore();

}  // namespace vosk::emulator
