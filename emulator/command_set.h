// The commands the emulated devices answer: standard INQUIRY with the VPD
// pages 0x00, 0x80 and 0x83, and the array's vendor command set (opcodes
// 0x9A, 0x9B and 0x9D with a 16-byte CDB). A request the device refuses is
// answered with CHECK CONDITION and fixed-format sense data: ILLEGAL REQUEST
// 20/00 for an unknown command, 24/00 for a bad CDB field, 26/xx for bad
// parameter data, NOT READY 04/03 for an object not ready yet, ABORTED
// COMMAND 55/03 when the array lacks the resources. Not thread-safe: the
// caller holds the store's lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "emulator/array_model.h"
#include "emulator/tree_copy.h"

namespace vosk::emulator {

namespace status {
inline constexpr std::uint8_t kGood = 0x00;
inline constexpr std::uint8_t kCheckCondition = 0x02;
inline constexpr std::uint8_t kBusy = 0x08;
inline constexpr std::uint8_t kTaskAborted = 0x40;
}  // namespace status

namespace sense_key {
inline constexpr std::uint8_t kNotReady = 0x02;
inline constexpr std::uint8_t kIllegalRequest = 0x05;
inline constexpr std::uint8_t kUnitAttention = 0x06;
inline constexpr std::uint8_t kAbortedCommand = 0x0B;
}  // namespace sense_key

namespace opcode {
inline constexpr std::uint8_t kInquiry = 0x12;
inline constexpr std::uint8_t kVendorIn = 0x9A;
inline constexpr std::uint8_t kVendorOut = 0x9B;
inline constexpr std::uint8_t kVendorAct = 0x9D;
}  // namespace opcode

struct CommandInput {
  std::span<const std::uint8_t> cdb;
  bool data_in = true;
  std::span<const std::uint8_t> data_out;  // data-out commands: the bytes sent
  std::uint32_t allocation = 0;            // data-in commands: the room for the reply
};

struct CommandOutput {
  std::uint8_t status = status::kGood;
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

// Fixed-format sense data (18 bytes) with the given key and ASC/ASCQ.
std::vector<std::uint8_t> FixedSense(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq);

CommandOutput CheckCondition(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq);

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

// The standard INQUIRY data (36 bytes) of a disk, as its adapter caches it.
std::vector<std::uint8_t> StandardInquiryData(const HostPath& device);

// The world wide name the emulator gives a LUN that was created without one.
std::uint64_t DefaultWwn(std::uint64_t system_id, std::uint32_t lun_id);

// The world wide name of host disk `disk_number` when it is not the array's.
std::uint64_t ForeignDiskWwn(std::uint32_t disk_number);

}  // namespace vosk::emulator
