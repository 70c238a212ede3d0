// The schedules kept in the current user's registry: under
// HKEY_CURRENT_USER "Software\VOSK\VVSnap", one REG_BINARY value per volume
// named by its unique volume name (schedule_settings.h has the layout).
// Thread-safety: as the registry's.
#pragma once

#include <cstddef>
#include <string>

#include "client/schedule/schedule_settings.h"

namespace vosk::client {

inline constexpr const wchar_t* kClientRegistryKey = L"Software\\VOSK\\VVSnap";

// The volume's stored schedule; the zero record when the key or the value
// is missing or cannot be read. Whatever its type and size, at most the
// value's first 24 bytes count.
ScheduleSettings ReadScheduleSettings(const std::wstring& volumeName);

// The volume's stored value as it is, for a reader that tells an operator
// what is stored rather than what the dialog makes of it.
struct StoredSchedule {
  enum class State { kNone, kWrongSize, kStored };
  State state = State::kNone;  // kNone: no key, no value, or none readable
  std::size_t size = 0;        // the value's size in bytes
  ScheduleSettings settings;   // kStored: the record, whatever its kind
};
StoredSchedule ReadStoredSchedule(const std::wstring& volumeName);

// Stores the volume's schedule, creating the key when needed. False when
// the key can be neither opened nor created or the value not set: the
// settings then last for this run only.
[[nodiscard]] bool WriteScheduleSettings(const std::wstring& volumeName,
                                         const ScheduleSettings& settings);

}  // namespace vosk::client
