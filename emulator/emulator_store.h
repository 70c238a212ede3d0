// Where the emulator keeps its state: a file under the state root, so that
// separate processes see one array, or memory, for benchmarks and tests that
// need no persistence. Each transaction runs alone among all users of the
// store, in any process, on the newest state. Thread-safe.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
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

  // Appends to the command log. REQUIRES: inside a Transact body.
  virtual void Log(const LoggedCommand& command) = 0;

  virtual std::vector<LoggedCommand> ReadLog() = 0;
  virtual void ClearLog() = 0;
};

// The store in `directory`: "array.json" (state), "array.json.lock",
// "array-commands.log".
std::unique_ptr<EmulatorStore> MakeFileStore(const std::filesystem::path& directory);

std::unique_ptr<EmulatorStore> MakeMemoryStore();

}  // namespace vosk::emulator
