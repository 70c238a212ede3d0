#include "emulator/lun_identity.h"

#include <cstdio>

namespace vosk::emulator {
namespace {

// The system id folded to 16 bits, so that arrays whose ids differ only in
// their high bits start apart.
std::uint64_t FoldedSystemId(std::uint64_t system_id) {
  return (system_id ^ system_id >> 16 ^ system_id >> 32 ^ system_id >> 48) & 0xFFFF;
}

}  // namespace

std::uint64_t NewLunWwn(const EmulatorState& state, std::uint64_t system_id, std::uint32_t lun_id) {
  std::uint64_t vendor_specific = FoldedSystemId(system_id) << 20 | (lun_id & 0xFFFFF);
  // 2^36 names against the few thousand LUNs a host sees: the walk ends.
  while (WwnOwner(state, kArrayNaaPrefix | vendor_specific)) {
    vendor_specific = (vendor_specific + 1) & kVendorSpecificMask;
  }
  return kArrayNaaPrefix | vendor_specific;
}

std::optional<std::string> WwnOwner(const EmulatorState& state, std::uint64_t wwn) {
  for (const Array& array : state.arrays) {
    for (const Lun& lun : array.luns) {
      if (lun.wwn != wwn) continue;
      char owner[64];
      std::snprintf(owner, sizeof owner, "LUN %u of array 0x%llx", lun.id,
                    static_cast<unsigned long long>(array.system_id));
      return owner;
    }
  }
  return std::nullopt;
}

std::uint64_t ForeignDiskWwn(std::uint32_t disk_number) {
  return 0x5000C50000000000ull | disk_number;
}

std::string SerialForWwn(std::uint64_t wwn) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(wwn));
  return text;
}

}  // namespace vosk::emulator
