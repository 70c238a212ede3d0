// The system's schedule clock: local time under the zone in force at each
// time, which the test sets the way the host's C library reads it (TZ), so
// this test runs on Linux only. Single-threaded.
#include "client/schedule/schedule_clock.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "client/schedule/testing/test_clock.h"
#include "testing/scoped_time_zone.h"

namespace vosk::client {
namespace {

TEST(ScheduleClockTest, TheSystemClockReadsTheZoneInForceAtEachTime) {
  const ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  const ScheduleClock& clock = SystemScheduleClock();
  // 2027-01-15 07:00 UTC, a Friday; 2027-07-15 06:00 UTC, a Thursday.
  const LocalTimeOfDay winter = clock.ToLocal(DaysFromCivil(2027, 1, 15) * kDay + 7 * kHour);
  const LocalTimeOfDay summer = clock.ToLocal(DaysFromCivil(2027, 7, 15) * kDay + 6 * kHour);
  EXPECT_EQ(winter.seconds, 8 * kHour);
  EXPECT_EQ(winter.dayOfWeek, 6);
  EXPECT_EQ(summer.seconds, 8 * kHour);
  EXPECT_EQ(summer.dayOfWeek, 5);
  EXPECT_GT(clock.Now(), DaysFromCivil(2026, 1, 1) * kDay);

  // A stored start is outside input: one no file time can hold reads as
  // the unknown time, midnight.
  for (const std::int64_t wild : {INT64_MAX, INT64_MIN, std::int64_t{116444736000000000}}) {
    EXPECT_EQ(clock.ToLocal(wild).seconds, 0);
  }

  // A picker's local date and time and back, each with its own rules.
  for (const std::int64_t utc :
       {DaysFromCivil(2027, 1, 15) * kDay + 7 * kHour, DaysFromCivil(2027, 7, 15) * kDay}) {
    const SYSTEMTIME local = clock.ToLocalDateTime(utc);
    EXPECT_EQ(local.wHour, utc % kDay == 0 ? 2 : 8);
    EXPECT_EQ(clock.FromLocalDateTime(local), utc);
  }
}

}  // namespace
}  // namespace vosk::client
