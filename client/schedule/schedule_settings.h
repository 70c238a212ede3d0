// The schedule of one volume as it is stored: one 24-byte little-endian
// REG_BINARY value per volume under HKEY_CURRENT_USER
// "Software\VOSK\VVSnap", named by the volume's unique name.
//
//   offset  size  field
//        0     4  enabled   signed; non-zero: enabled
//        4     4  kind      signed; 0 daily, 1 weekly
//        8     4  days      bit 0 Sunday ... bit 6 Saturday; higher bits 0
//       12     4  reserved  zero
//       16     8  start     signed seconds since 1970-01-01 00:00 UTC; 0 not
//                           set; only its local time of day counts
//
// The zero record is disabled, daily, no days, no start. Thread-safety: a
// plain value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vosk::client {

inline constexpr std::int32_t kScheduleDaily = 0;
inline constexpr std::int32_t kScheduleWeekly = 1;

struct ScheduleSettings {
  std::int32_t enabled = 0;
  std::int32_t kind = kScheduleDaily;
  std::uint32_t days = 0;
  std::uint32_t reserved = 0;
  std::int64_t start = 0;

  bool operator==(const ScheduleSettings&) const = default;
};
static_assert(sizeof(ScheduleSettings) == 24);
static_assert(offsetof(ScheduleSettings, kind) == 4);
static_assert(offsetof(ScheduleSettings, days) == 8);
static_assert(offsetof(ScheduleSettings, reserved) == 12);
static_assert(offsetof(ScheduleSettings, start) == 16);

inline constexpr std::size_t kScheduleSettingsSize = 24;

// The record of a stored value: at most its first 24 bytes are read, and
// what a shorter value lacks stays zero.
ScheduleSettings ScheduleSettingsFromBytes(std::span<const std::uint8_t> bytes);
std::array<std::uint8_t, kScheduleSettingsSize> ScheduleSettingsToBytes(
    const ScheduleSettings& settings);

}  // namespace vosk::client
