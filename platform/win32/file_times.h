// FILETIME, the count of 100-nanosecond intervals since 1601-01-01 UTC, and
// the host's times.
#pragma once

#include <ctime>
#include <cstdint>

#include "vosk_platform.h"

namespace vosk::win32 {

inline constexpr std::int64_t kUnixEpochAsFileTime = 116444736000000000;  // 1970-01-01

inline std::uint64_t FileTimeValue(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

inline FILETIME MakeFileTime(std::uint64_t value) {
  return {static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

// Times before 1601 become 1601.
inline FILETIME ToFileTime(const timespec& time) {
  const std::int64_t value =
      kUnixEpochAsFileTime + static_cast<std::int64_t>(time.tv_sec) * 10000000 + time.tv_nsec / 100;
  return MakeFileTime(value < 0 ? 0 : static_cast<std::uint64_t>(value));
}

}  // namespace vosk::win32
