// Building the emulated world: arrays, volume groups, LUNs, adapters and the
// paths through which the host sees disks. Each function checks its input
// and throws std::invalid_argument with a message that says what is wrong,
// leaving the state as it was. Not thread-safe: use inside a transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "emulator/array_model.h"

namespace vosk::emulator {

struct ArrayDefinition {
  std::uint64_t system_id = 0;
  std::string name;
  bool replication = false;
  Timing timing;
};

struct HostPosition {
  std::uint32_t adapter = 0;
  std::uint8_t bus = 0;
  std::uint8_t target = 0;
  std::optional<std::uint8_t> lun;  // default: the lowest free one
};

struct LunDefinition {
  std::uint64_t system_id = 0;
  std::optional<std::uint32_t> id;  // default: the array's next id
  std::uint32_t volume_group = 0;
  std::uint32_t size_mib = 1024;
  std::uint32_t type = RSCC_LUN_TYPE_SUPPORTED;
  std::optional<std::string> vd_name;  // default: "vd<id>"
  std::optional<std::uint64_t> wwn;    // default: derived from system id and LUN id
  std::uint64_t snap_space = 0;
  std::uint32_t avail_snaps = 8;
  std::optional<HostPosition> position;  // where the host sees it; none: not visible
};

void AddArray(EmulatorState& state, const ArrayDefinition& definition);
void AddVolumeGroup(EmulatorState& state, std::uint64_t system_id, std::uint32_t id,
                    std::uint32_t size_mib);
// Returns the new LUN's id. A LUN defined without a world wide name gets a
// new one (lun_identity.h); one that a LUN of the host has is refused.
std::uint32_t AddLun(EmulatorState& state, const LunDefinition& definition);
void AddAdapter(EmulatorState& state, std::uint32_t number, bool fail_inquiry);
// Makes a LUN of an array visible at one more host position.
void AddLunPath(EmulatorState& state, std::uint64_t system_id, std::uint32_t lun_id,
                const HostPosition& position);
// INQUIRY's vendor and product fields hold printable ASCII only, padded
// with spaces: a text that is not, or would not fit in its `field`
// characters, is refused (std::invalid_argument naming it as `what`) rather
// than cut mid-character.
void CheckInquiryText(const std::string& text, std::size_t field, const char* what);

// Adds a disk that is not the array's: it answers INQUIRY and refuses the
// vendor commands. Its vendor and product are printable ASCII, at most 8
// and 16 characters.
void AddForeignDisk(EmulatorState& state, const HostPosition& position, const std::string& vendor,
                    const std::string& product);

}  // namespace vosk::emulator
