/*
 * Converts a volume's schedule between the struct and its 24-byte little-endian stored record,
 * field by field at fixed offsets, so host byte order and padding never reach the stored bytes.
 */
#include "client/schedule/schedule_settings.h"

#include <algorithm>

#include "base/byte_order.h"

namespace vosk::client {

ScheduleSettings ScheduleSettingsFromBytes(std::span<const std::uint8_t> bytes) {
  // Starts zeroed and copies at most 24 bytes, so a short value leaves its missing fields zero and
  // a long one has its tail ignored.
  std::array<std::uint8_t, kScheduleSettingsSize> record{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), record.size()), record.begin());
  ScheduleSettings settings;
  // Offsets 0, 4, 8, 12 and 16 match the struct's static_asserts; the signed fields are cast bit
  // for bit.
  settings.enabled = static_cast<std::int32_t>(ReadLe32(record.data()));
  settings.kind = static_cast<std::int32_t>(ReadLe32(record.data() + 4));
  settings.days = ReadLe32(record.data() + 8);
  settings.reserved = ReadLe32(record.data() + 12);
  settings.start = static_cast<std::int64_t>(ReadLe64(record.data() + 16));
  return settings;
}

std::array<std::uint8_t, kScheduleSettingsSize> ScheduleSettingsToBytes(
    const ScheduleSettings& settings) {
  std::array<std::uint8_t, kScheduleSettingsSize> record{};
  WriteLe32(record.data(), static_cast<std::uint32_t>(settings.enabled));
  WriteLe32(record.data() + 4, static_cast<std::uint32_t>(settings.kind));
  WriteLe32(record.data() + 8, settings.days);
  WriteLe32(record.data() + 12, settings.reserved);
  WriteLe64(record.data() + 16, static_cast<std::uint64_t>(settings.start));
  return record;
}

}  // namespace vosk::client
