#include "client/schedule/schedule_store.h"

#include <cstdint>
#include <vector>

#include "unique_hkey.h"
#include "vosk_platform.h"

namespace vosk::client {

ScheduleSettings ReadScheduleSettings(const std::wstring& volumeName) {
  UniqueHkey key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kClientRegistryKey, 0, KEY_READ, key.out()) !=
      ERROR_SUCCESS) {
    return {};
  }
  // A value longer than the record would leave a record-sized buffer
  // undefined, so the whole value is read and its start kept.
  DWORD size = 0;
  if (RegQueryValueExW(key.get(), volumeName.c_str(), nullptr, nullptr, nullptr, &size) !=
      ERROR_SUCCESS) {
    return {};
  }
  std::vector<std::uint8_t> value(size);
  if (RegQueryValueExW(key.get(), volumeName.c_str(), nullptr, nullptr, value.data(), &size) !=
      ERROR_SUCCESS) {
    return {};
  }
  value.resize(std::min<std::size_t>(size, value.size()));
  return ScheduleSettingsFromBytes(value);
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
