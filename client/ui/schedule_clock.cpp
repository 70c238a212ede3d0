/*
 * Provides the process-wide ScheduleClock backed by the system clock. Now reads UTC as whole
 * seconds since the Unix epoch. ToLocal turns such a count into the local time of day in seconds
 * and a weekday numbered 1 for Sunday to 7 for Saturday, using the system's time-zone rules.
 */
#include "client/ui/schedule_clock.h"

#include "vosk_platform.h"

namespace vosk::client {
namespace {

constexpr std::int64_t kUnixEpochAsFileTime = 116444736000000000;  // 1970-01-01
constexpr std::int64_t kFileTimeTicksPerSecond = 10000000;

class SystemClock final : public ScheduleClock {
 public:
  std::int64_t Now() const override {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const auto ticks = static_cast<std::int64_t>(
        static_cast<std::uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime);
    // FILETIME counts 100 ns ticks, so the epoch is subtracted before dividing down to seconds.
    return (ticks - kUnixEpochAsFileTime) / kFileTimeTicksPerSecond;
  }

  LocalTimeOfDay ToLocal(std::int64_t time) const override {
    const auto ticks =
        static_cast<std::uint64_t>(time * kFileTimeTicksPerSecond + kUnixEpochAsFileTime);
    const FILETIME utc_time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    if (!FileTimeToSystemTime(&utc_time, &utc) ||
        !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
      // A time the system cannot convert reads as midnight on Sunday.
      return {0, 1};
    }
    return {local.wHour * 3600 + local.wMinute * 60 + local.wSecond, local.wDayOfWeek + 1};
  }
};

}  // namespace

const ScheduleClock& SystemScheduleClock() {
  // Built once on first call, and shared by every schedule and dialog that takes the default
  // clock.
  static const SystemClock clock;
  return clock;
}

}  // namespace vosk::client
