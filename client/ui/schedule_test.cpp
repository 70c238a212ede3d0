// The stored schedule record and the delay until a schedule is due, on a
// clock whose time and time zone (with a summer-time change) the test sets.
// The system's own clock is in schedule_clock_test.cpp.
#include "client/ui/schedule.h"

#include <gtest/gtest.h>

#include <memory>

#include "client/engine/testing/recording_front.h"
#include "client/schedule/schedule_clock.h"
#include "client/schedule/schedule_delay.h"
#include "client/schedule/schedule_settings.h"
#include "client/schedule/schedule_store.h"
#include "client/schedule/testing/test_clock.h"
#include "testing/scoped_state_root.h"
#include "ui/scripted_application.h"
#include "unique_hkey.h"

namespace vosk::client {
namespace {

// Day bits as the dialog sets them: bit 0 is Sunday and bit 6 is Saturday.
constexpr std::uint32_t kSunday = 1u << 0, kMonday = 1u << 1, kSaturday = 1u << 6;

TEST(ScheduleDelay, DueTimesFollowTheDayAndTheWeek) {
  TestClock clock(kHour);
  // 2027-01-04 is a Monday.
  const std::int64_t eight = clock.Local(2026, 12, 1, 8, 0);
  // Only the local time of day of the start counts, not its date. At exactly 08:00 the next run is
  // a full day away, not 0. For Mondays at Monday 09:00 it is 7 days less 1 hour. For Saturdays
  // and Mondays at Saturday 10:00, Saturday's run has passed, so it is Monday 08:00, 48 h less 2
  // h.
  const struct {
    const char* name;
    std::int32_t kind;
    std::uint32_t days;
    std::int64_t now;
    std::int64_t delay;
  } cases[] = {
      {"daily, 30 s before", kScheduleDaily, 0, clock.Local(2027, 1, 4, 7, 59, 30), 30},
      {"daily, at the second", kScheduleDaily, 0, clock.Local(2027, 1, 4, 8, 0, 0), kDay},
      {"daily, a second after", kScheduleDaily, 0, clock.Local(2027, 1, 4, 8, 0, 1), kDay - 1},
      {"Mondays, Monday 09:00", kScheduleWeekly, kMonday, clock.Local(2027, 1, 4, 9, 0),
       6 * kDay + 23 * kHour},
      {"Mondays, Monday 07:00", kScheduleWeekly, kMonday, clock.Local(2027, 1, 4, 7, 0), kHour},
      {"Mondays, Sunday 09:00", kScheduleWeekly, kMonday, clock.Local(2027, 1, 3, 9, 0),
       23 * kHour},
      {"Saturdays and Mondays, Saturday 10:00", kScheduleWeekly, kSaturday | kMonday,
       clock.Local(2027, 1, 9, 10, 0), 46 * kHour},
      {"Sundays, Saturday 23:00", kScheduleWeekly, kSunday, clock.Local(2027, 1, 9, 23, 0),
       9 * kHour},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clock.SetNow(c.now);
    EXPECT_EQ(NextDueDelay(c.kind, c.days, eight, clock), std::optional<std::uint32_t>(c.delay));
  }
}

// Weekly with no days, kind 2 and kind -1 all give nullopt, which Start turns into not arming at
// all.
TEST(ScheduleDelay, AScheduleThatWouldFireAtOnceIsNeverDue) {
  TestClock clock(0);
  clock.SetNow(clock.Local(2027, 1, 4, 9, 0));
  const std::int64_t eight = clock.Local(2026, 12, 1, 8, 0);
  EXPECT_EQ(NextDueDelay(kScheduleWeekly, 0, eight, clock), std::nullopt);
  EXPECT_EQ(NextDueDelay(2, kMonday, eight, clock), std::nullopt);
  EXPECT_EQ(NextDueDelay(-1, 0, eight, clock), std::nullopt);
}

TEST(ScheduleDelay, SummerTimeAndAnotherZoneMoveOnlyTheWallClock) {
  // UTC+1, UTC+2 from 2027-03-28 01:00 UTC.
  TestClock clock(kHour, kHour, DaysFromCivil(2027, 3, 28) * kDay + kHour);
  // Each start is 08:00 local in its own season: 07:00 UTC in winter under UTC+1, 06:00 UTC in
  // summer under UTC+2.
  const std::int64_t winter_eight = clock.Local(2027, 1, 10, 8, 0);
  const std::int64_t summer_eight = clock.Local(2027, 7, 10, 8, 0);

  // Saturday noon before the change: 20 wall-clock hours to 08:00, which
  // is 09:00 summer time once the clocks have gone forward.
  clock.SetNow(clock.Local(2027, 3, 27, 12, 0));
  EXPECT_EQ(NextDueDelay(kScheduleDaily, 0, winter_eight, clock), 20 * kHour);
  // A start stored in summer still means 08:00 in winter.
  EXPECT_EQ(NextDueDelay(kScheduleDaily, 0, summer_eight, clock), 20 * kHour);

  // Stored at 08:00 in UTC+1, read in UTC-5: 02:00 there.
  TestClock west(-5 * kHour);
  west.SetNow(west.Local(2027, 1, 4, 1, 0));
  // The winter start is 02:00 in UTC-5, and now is 01:00 there, so the delay is 3600 s.
  EXPECT_EQ(NextDueDelay(kScheduleDaily, 0, winter_eight, west), kHour);
}

TEST(ScheduleSettingsTest, TheStoredRecordIsTwentyFourLittleEndianBytes) {
  // ToBytes followed by FromBytes must return an equal record.
  const ScheduleSettings settings{1, kScheduleWeekly, kSaturday | kMonday, 0, 0x0102030405060708};
  const auto bytes = ScheduleSettingsToBytes(settings);
  const std::array<std::uint8_t, 24> expected = {1, 0, 0, 0, 1, 0, 0, 0, 0x42, 0, 0, 0,
                                                 0, 0, 0, 0, 8, 7, 6, 5, 4,    3, 2, 1};
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(ScheduleSettingsFromBytes(bytes), settings);

  // A shorter value leaves the rest zero; a longer one is read to 24 bytes.
  const std::uint8_t short_value[] = {1, 0, 0, 0, 1};
  // Five bytes fill enabled and the low byte of kind, giving kind 1, with days and start left
  // zero.
  EXPECT_EQ(ScheduleSettingsFromBytes(short_value), (ScheduleSettings{1, 1, 0, 0, 0}));
  std::vector<std::uint8_t> long_value(bytes.begin(), bytes.end());
  long_value.resize(40, 0xFF);
  // The sixteen trailing 0xFF bytes are ignored.
  EXPECT_EQ(ScheduleSettingsFromBytes(long_value), settings);
  EXPECT_EQ(ScheduleSettingsFromBytes({}), ScheduleSettings{});
}

TEST(ScheduleStore, EachVolumeKeepsItsRecordUnderTheClientsKey) {
  const ScopedStateRoot root;
  const std::wstring d = L"\\\\?\\Volume{aeac0bb5-6c63-5b83-8c6a-54339e229d02}\\";
  const std::wstring e = L"\\\\?\\Volume{cd44440b-ede9-5734-b1d4-b7ead5ceabad}\\";
  // A volume with no stored value reads as the default record.
  EXPECT_EQ(ReadScheduleSettings(d), ScheduleSettings{});

  const ScheduleSettings daily{1, kScheduleDaily, 0, 0, 1797465600};
  ASSERT_TRUE(WriteScheduleSettings(d, daily));
  EXPECT_EQ(ReadScheduleSettings(d), daily);
  // Writing d's record leaves e unstored, because each volume path names its own value.
  EXPECT_EQ(ReadScheduleSettings(e), ScheduleSettings{});

  UniqueHkey key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kClientRegistryKey, 0, KEY_ALL_ACCESS, key.out()),
            ERROR_SUCCESS);
  DWORD type = 0;
  DWORD size = 0;
  ASSERT_EQ(RegQueryValueExW(key.get(), d.c_str(), nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  // The record is stored as one REG_BINARY value of exactly 24 bytes.
  EXPECT_EQ(size, 24u);

  // Whatever else a value holds, only its first 24 bytes count.
  const DWORD enabled = 1;
  ASSERT_EQ(RegSetValueExW(key.get(), e.c_str(), 0, REG_DWORD,
                           reinterpret_cast<const BYTE*>(&enabled), sizeof enabled),
            ERROR_SUCCESS);
  // A four-byte REG_DWORD of 1 reads as a short record whose enabled field is 1. The value's type
  // is not checked.
  EXPECT_EQ(ReadScheduleSettings(e), (ScheduleSettings{1, 0, 0, 0, 0}));
  std::vector<std::uint8_t> longer(40, 0xEE);
  const auto record = ScheduleSettingsToBytes(daily);
  std::copy(record.begin(), record.end(), longer.begin());
  ASSERT_EQ(RegSetValueExW(key.get(), e.c_str(), 0, REG_BINARY, longer.data(),
                           static_cast<DWORD>(longer.size())),
            ERROR_SUCCESS);
  // A 40-byte value beginning with a record reads as that record; the 0xEE tail is ignored.
  EXPECT_EQ(ReadScheduleSettings(e), daily);
  // On Windows the key is the user's own.
  EXPECT_EQ(RegDeleteValueW(key.get(), d.c_str()), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(key.get(), e.c_str()), ERROR_SUCCESS);
}

class ScheduleTimerTest : public ::testing::Test {
 protected:
  // Now is 07:59:30 local on a Monday.
  ScheduleTimerTest() : clock_(kHour) { clock_.SetNow(clock_.Local(2027, 1, 4, 7, 59, 30)); }

  // A daily schedule at 08:00, 30 s away.
  std::unique_ptr<CSchedule> Daily(LPARAM lParam = 0) {
    auto schedule = std::make_unique<CSchedule>(dialog_, clock_);
    schedule->m_start = clock_.Local(2026, 12, 1, 8, 0);
    schedule->m_message = 0x0502;
    schedule->m_lParam = lParam;
    return schedule;
  }

  // Declared first, so it is built before, and destroyed after, every schedule the tests make.
  ScopedStateRoot root_;
  ui::ScriptedApplication dialog_;
  TestClock clock_;
};

// The callback sees m_timerId at 0 because TimerProc calls Stop before OnFire.
TEST_F(ScheduleTimerTest, AnArmedScheduleFiresOnceAndPostsItsMessage) {
  const auto schedule = Daily(0x1234);
  int fired = 0;
  schedule->m_callback = [&](CSchedule& which) {
    EXPECT_EQ(&which, schedule.get());
    EXPECT_EQ(which.m_timerId, 0u) << "disarmed before it is told";
    ++fired;
  };
  ASSERT_TRUE(schedule->Start());
  const UINT_PTR id = schedule->m_timerId;
  ASSERT_NE(id, 0u);
  // NextDueDelay returns 30 s, and Start multiplies by 1000 to get the timer's milliseconds.
  EXPECT_EQ(dialog_.timers.at(id).elapseMs, 30000u);

  // Firing disarms the schedule, calls the callback, then posts the message with the schedule's
  // wParam and lParam.
  dialog_.Fire(id);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(schedule->m_timerId, 0u);
  EXPECT_TRUE(dialog_.timers.empty());
  ASSERT_EQ(dialog_.posted.size(), 1u);
  EXPECT_EQ(dialog_.posted[0].message, 0x0502u);
  EXPECT_EQ(dialog_.posted[0].wParam, 0u);
  EXPECT_EQ(dialog_.posted[0].lParam, 0x1234);

  // No armed schedule holds the id any more, so a second firing does nothing. The schedule does
  // not re-arm itself.
  dialog_.Fire(id);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(CSchedule::Stop(id));
}

// A second Start kills the first timer before setting a new one, so only one timer exists. Neither
// the old id nor 0 matches an armed schedule.
TEST_F(ScheduleTimerTest, ArmingAgainReplacesTheTimerAndGoingDisarms) {
  {
    const auto schedule = Daily();
    ASSERT_TRUE(schedule->Start());
    const UINT_PTR first = schedule->m_timerId;
    ASSERT_TRUE(schedule->Start());
    EXPECT_NE(schedule->m_timerId, first);
    EXPECT_EQ(dialog_.timers.size(), 1u);
    EXPECT_FALSE(CSchedule::Stop(first));
    EXPECT_FALSE(CSchedule::Stop(0));
  }
  // Leaving the scope destroys the schedule, and its destructor stops the remaining timer.
  EXPECT_TRUE(dialog_.timers.empty());
}

TEST_F(ScheduleTimerTest, WhatCannotBeArmedOrRemovedStaysAsItWas) {
  const auto refused = Daily();
  dialog_.refuseTimers = true;
  // A refused timer gives id 0, so Start returns false and the schedule never joins the armed
  // list.
  EXPECT_FALSE(refused->Start());
  EXPECT_EQ(refused->m_timerId, 0u);
  dialog_.refuseTimers = false;

  const auto stuck = Daily();
  ASSERT_TRUE(stuck->Start());
  dialog_.refuseKills = true;
  // When the kill fails, Stop leaves the schedule armed with its id and in the list, so a later
  // Stop can still remove it.
  EXPECT_FALSE(CSchedule::Stop(stuck->m_timerId));
  EXPECT_NE(stuck->m_timerId, 0u);
  dialog_.refuseKills = false;
  EXPECT_TRUE(CSchedule::Stop(stuck->m_timerId));
}

TEST_F(ScheduleTimerTest, AScheduleThatIsNeverDueIsNotArmedAndSaysWhy) {
  const auto weekly = Daily();
  weekly->m_kind = kScheduleWeekly;
  // Drains earlier debug output, so only Start's line is compared.
  TakeDebugOutput();
  EXPECT_FALSE(weekly->Start());
  EXPECT_EQ(weekly->m_timerId, 0u);
  EXPECT_TRUE(dialog_.timers.empty());
  // The line shows kind 1, the value of kScheduleWeekly.
  EXPECT_EQ(TakeDebugOutput(),
            L"CSchedule::Start: a weekly schedule without days, or one of kind 1, is never due; "
            L"it is not armed\n");
}

}  // namespace
}  // namespace vosk::client
