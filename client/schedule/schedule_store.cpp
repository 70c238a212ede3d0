#include "client/schedule/schedule_store.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "unique_hkey.h"
#include "vosk_platform.h"

namespace vosk::client {

namespace {

// The whole stored value, whatever its type; nothing when the key or the
// value is missing or cannot be read.
std::optional<std::vector<std::uint8_t>> ReadValue(const std::wstring& volumeName) {
  UniqueHkey key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kClientRegistryKey, 0, KEY_READ, key.out()) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  // A value longer than the record would leave a record-sized buffer
  // undefined, so the whole value is read.
  DWORD size = 0;
  if (RegQueryValueExW(key.get(), volumeName.c_str(), nullptr, nullptr, nullptr, &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> value(size);
  if (RegQueryValueExW(key.get(), volumeName.c_str(), nullptr, nullptr, value.data(), &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  value.resize(std::min<std::size_t>(size, value.size()));
  return value;
}

}  // namespace

ScheduleSettings ReadScheduleSettings(const std::wstring& volumeName) {
  const auto value = ReadValue(volumeName);
  return value ? ScheduleSettingsFromBytes(*value) : ScheduleSettings{};
}

StoredSchedule ReadStoredSchedule(const std::wstring& volumeName) {
  const auto value = ReadValue(volumeName);
  if (!value) return {};
  if (value->size() != kScheduleSettingsSize) {
    return {StoredSchedule::State::kWrongSize, value->size(), {}};
  }
  return {StoredSchedule::State::kStored, value->size(), ScheduleSettingsFromBytes(*value)};
}

bool WriteScheduleSettings(const std::wstring& volumeName, const ScheduleSettings& settings) {
  UniqueHkey key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kClientRegistryKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, key.out(), nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const auto bytes = ScheduleSettingsToBytes(settings);
  return RegSetValueExW(key.get(), volumeName.c_str(), 0, REG_BINARY, bytes.data(),
                        static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
}

}  // namespace vosk::client
