#include "client/schedule/schedule_clock.h"

#include <cstdint>
#include <ctime>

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
    return (ticks - kUnixEpochAsFileTime) / kFileTimeTicksPerSecond;
  }

  LocalTimeOfDay ToLocal(std::int64_t time) const override {
    const SYSTEMTIME local = ToLocalDateTime(time);
    return {local.wHour * 3600 + local.wMinute * 60 + local.wSecond, local.wDayOfWeek + 1};
  }

  // 1970-01-01, a Thursday, at midnight when the platform cannot say, or
  // when the time (a stored start is read from the registry) is not one a
  // file time can hold.
  SYSTEMTIME ToLocalDateTime(std::int64_t time) const override {
    constexpr SYSTEMTIME kUnknown{1970, 1, 4, 1, 0, 0, 0, 0};
    constexpr std::int64_t kEarliest = -kUnixEpochAsFileTime / kFileTimeTicksPerSecond;
    constexpr std::int64_t kLatest = (INT64_MAX - kUnixEpochAsFileTime) / kFileTimeTicksPerSecond;
    if (time < kEarliest || time > kLatest) return kUnknown;
    const auto ticks =
        static_cast<std::uint64_t>(time * kFileTimeTicksPerSecond + kUnixEpochAsFileTime);
    const FILETIME utc_time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    if (!FileTimeToSystemTime(&utc_time, &utc) ||
        !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
      return kUnknown;
    }
    return local;
  }

  // As the platform's dialog framework makes a time from a picker's fields:
  // the C library's mktime, which lets the rules decide summer time.
  std::int64_t FromLocalDateTime(const SYSTEMTIME& local) const override {
    std::tm fields{};
    fields.tm_year = local.wYear - 1900;
    fields.tm_mon = local.wMonth - 1;
    fields.tm_mday = local.wDay;
    fields.tm_hour = local.wHour;
    fields.tm_min = local.wMinute;
    fields.tm_sec = local.wSecond;
    fields.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&fields));
  }
};

}  // namespace

const ScheduleClock& SystemScheduleClock() {
  static const SystemClock clock;
  return clock;
}

std::int64_t AsFileTimeTicks(std::int64_t time) {
  return time * kFileTimeTicksPerSecond + kUnixEpochAsFileTime;
}

}  // namespace vosk::client
