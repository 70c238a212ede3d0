// What the library's parts share: the link layout, handle checks and CDB
// building. Reply records are little-endian (base/byte_order.h).
#pragma once

#include <cstdint>

#include "provider/array/rscc.h"

namespace rscc_internal {

// rscc_link: the handle tag, then a copy of the rscc_desc it was opened from.
inline constexpr std::size_t kLinkDesc = 4;
inline constexpr std::size_t kLinkSize = kLinkDesc + RSCC_DESC_SIZE;

struct Cdb {
  std::uint8_t bytes[RSCC_CDB_SIZE];
};

Cdb BuildCdb(std::uint8_t opcode, std::uint8_t sub, std::uint32_t parameter1,
             std::uint32_t parameter2, std::uint32_t length);

bool IsValidHandle(const void* handle);

// Sends a data-in command and requires a reply of exactly `length` bytes
// (RSCC_E_FAILED otherwise).
[[nodiscard]] std::uint32_t SendInExactly(rscc_link link, const Cdb& cdb, std::uint8_t* reply,
                                          std::uint32_t length);

// Sends a command without data.
[[nodiscard]] std::uint32_t SendAction(rscc_link link, const Cdb& cdb);

}  // namespace rscc_internal
