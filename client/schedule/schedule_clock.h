// The clock a schedule reads: the current time and the local calendar of
// a time, so that tests can set both the time and the time zone (summer
// time included). The system clock asks the platform. Thread-safety: the
// system clock may be used from any thread.
#pragma once

#include <cstdint>

#include "vosk_platform.h"

namespace vosk::client {

// A time's place in the local week.
struct LocalTimeOfDay {
  std::int32_t seconds;    // hour * 3600 + minute * 60 + second
  std::int32_t dayOfWeek;  // 1 Sunday ... 7 Saturday
};

class ScheduleClock {
 public:
  virtual ~ScheduleClock() = default;
  // Seconds since 1970-01-01 00:00 UTC.
  virtual std::int64_t Now() const = 0;
  // `time` in local time, with the rules in force at that time.
  virtual LocalTimeOfDay ToLocal(std::int64_t time) const = 0;
  // `time`'s local date and time, with the rules in force at that time.
  virtual SYSTEMTIME ToLocalDateTime(std::int64_t time) const = 0;
  // The time of a local date and time (its day of the week and
  // milliseconds are not read), summer time decided by the rules.
  virtual std::int64_t FromLocalDateTime(const SYSTEMTIME& local) const = 0;
};

const ScheduleClock& SystemScheduleClock();

// `time`, seconds since 1970-01-01 00:00 UTC, as a file time (100-ns ticks
// since 1601), for the texts that show times.
std::int64_t AsFileTimeTicks(std::int64_t time);

}  // namespace vosk::client
