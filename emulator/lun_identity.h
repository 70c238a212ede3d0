// The identities the emulated LUNs answer with: a world wide name in NAA 5
// form, with one IEEE company id for the make and a vendor-specific part
// that no other LUN of the host's arrays has, so that a multipath layer
// never takes two LUNs for two paths to one disk. The unit serial number is
// the name in hexadecimal. Pure functions over the state; the caller holds
// the store's lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "emulator/array_model.h"

namespace vosk::emulator {

// NAA 5 (IEEE registered) and the make's company id, in the top 28 bits.
inline constexpr std::uint64_t kArrayNaaPrefix = 0x5001C00000000000ull;
inline constexpr std::uint64_t kVendorSpecificMask = 0xFFFFFFFFFull;  // the low 36 bits

// The world wide name for a new LUN `lun_id` of array `system_id`: the
// first name from a starting point drawn from both ids that no LUN in
// `state` has. The same world makes the same names.
std::uint64_t NewLunWwn(const EmulatorState& state, std::uint64_t system_id, std::uint32_t lun_id);

// "LUN l of array s" for the LUN in `state` whose name is `wwn`, or nothing.
std::optional<std::string> WwnOwner(const EmulatorState& state, std::uint64_t wwn);

// The world wide name of host disk `disk_number` when it is not the array's
// (another make's company id).
std::uint64_t ForeignDiskWwn(std::uint32_t disk_number);

// The unit serial number a disk of that name answers.
std::string SerialForWwn(std::uint64_t wwn);

}  // namespace vosk::emulator
