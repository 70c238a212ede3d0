// The schedules kept in the current user's registry: under
// HKEY_CURRENT_USER "Software\VOSK\VVSnap", one REG_BINARY value per volume
// named by its unique volume name (schedule_settings.h has the layout).
// Thread-safety: as the registry's.
#pragma once

#include <string>

#include "client/schedule/schedule_settings.h"

namespace vosk::client {

inline constexpr const wchar_t* kClientRegistryKey = L"Software\\VOSK\\VVSnap";

// The volume's stored schedule; the zero record when the key or the value
// is missing or cannot be read. Whatever its type and size, at most the
// value's first 24 bytes count.
ScheduleSettings ReadScheduleSettings(const std::wstring& volumeName);

// Stores the volume's schedule, creating the key when needed. False when
// the key can be neither opened nor created or the value not set: the
// settings then last for this run only.
[[nodiscard]] bool WriteScheduleSettings(const std::wstring& volumeName,
                                         const ScheduleSettings& settings);

}  // namespace vosk::client
