// The emulated array as a device the host sends commands to: finds the disk
// a command is for, applies the faults injected for it, executes it, records
// it in the command log, and answers as a device would. Also the way tools
// and tests set the emulated world up. Thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "emulator/command_set.h"
#include "emulator/emulator_store.h"

namespace vosk::emulator {

// What the host reports for one command: a host error (the command did not
// reach the device, or timed out), or the device's status, sense and data.
struct DeviceReply {
  std::uint32_t host_error = 0;
  std::uint8_t status = scsi::kScsiStatusGood;
  std::vector<std::uint8_t> sense;
  std::vector<std::uint8_t> data;
};

class ArrayEmulator {
 public:
  using Clock = std::function<std::int64_t()>;  // wall-clock milliseconds
  // Waits until `latency` after the command `reached` the array.
  using Wait = std::function<void(std::chrono::steady_clock::time_point reached,
                                  std::chrono::milliseconds latency)>;

  explicit ArrayEmulator(std::unique_ptr<EmulatorStore> store);
  ArrayEmulator(std::unique_ptr<EmulatorStore> store, Clock clock, Wait wait);

  // Sends one command to disk `disk_number` with the host's timeout. A
  // command that changes nothing (a read, an INQUIRY, a finished task's
  // check) writes only its log line and its number, never the state. A
  // command the emulator cannot carry out on the disks' data (a snapshot's
  // copy that fails) throws, as a state that cannot be read does, and
  // leaves the state as it was.
  DeviceReply Execute(std::uint32_t disk_number, const CommandInput& input,
                      std::uint32_t timeout_seconds);

  // Reads or changes the emulated world (see EmulatorStore::Transact). A
  // change makes the data directories of the LUNs and disks it adds. A
  // read sees the world as of now: snapshots whose replication has ended
  // are deleted first.
  void Transact(const std::function<bool(EmulatorState&)>& body);
  void Read(const std::function<void(const EmulatorState&)>& body);
  EmulatorState Snapshot();

  std::vector<LoggedCommand> CommandLog() { return store_->ReadLog(); }
  std::uint64_t CommandCount() { return store_->CommandCount(); }
  void ClearCommandLog() { store_->ClearLog(); }

 private:
  CommandContext Context(std::int64_t now_ms) const;

  std::unique_ptr<EmulatorStore> store_;
  const std::optional<std::filesystem::path> data_root_;
  Clock clock_;
  Wait wait_;
};

// The emulator of the current state root (its file store), one per root.
ArrayEmulator& CurrentArrayEmulator();

}  // namespace vosk::emulator
