// Times as the listing prints them: a file time's calendar fields, the
// local fields under the rules in force at the time given, and the user's
// default date and time forms under an English locale. The zone is Central
// European time (the stand-in's host sets it; the Wine lane starts Wine in
// it), the locale English (United States). Also the version record the
// client checks at its start.
#include <string>

#include "contract/contract_world.h"
#include "vosk_platform.h"

namespace vosk::contract {
namespace {

// 2026-12-16 14:24:30.125 UTC, a Wednesday, in 100 ns units since 1601.
constexpr unsigned long long kSampleTime = 134419046701250000ull;

FILETIME AsFileTime(unsigned long long value) {
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(value);
  time.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return time;
}

TEST(FileTimes, BecomeCalendarFields) {
  const struct {
    unsigned long long time;
    SYSTEMTIME fields;  // year, month, day of week, day, hour, minute, second, ms
  } rows[] = {
      {kSampleTime, {2026, 12, 3, 16, 14, 24, 30, 125}},
      {0, {1601, 1, 1, 1, 0, 0, 0, 0}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.time);
    const FILETIME time = AsFileTime(row.time);
    SYSTEMTIME fields{};
    ASSERT_TRUE(FileTimeToSystemTime(&time, &fields));
    EXPECT_EQ(fields.wYear, row.fields.wYear);
    EXPECT_EQ(fields.wMonth, row.fields.wMonth);
    EXPECT_EQ(fields.wDayOfWeek, row.fields.wDayOfWeek);
    EXPECT_EQ(fields.wDay, row.fields.wDay);
    EXPECT_EQ(fields.wHour, row.fields.wHour);
    EXPECT_EQ(fields.wMinute, row.fields.wMinute);
    EXPECT_EQ(fields.wSecond, row.fields.wSecond);
    EXPECT_EQ(fields.wMilliseconds, row.fields.wMilliseconds);
  }
  const FILETIME too_large = AsFileTime(0x8000000000000000ull);
  SYSTEMTIME fields{};
  EXPECT_FALSE(FileTimeToSystemTime(&too_large, &fields));
}

TEST(LocalTime, FollowsTheRulesInForceAtTheTimeGiven) {
  const struct {
    SYSTEMTIME utc;
    WORD hour, day, day_of_week;
  } rows[] = {
      {{2027, 1, 5, 15, 7, 0, 0, 0}, 8, 15, 5},
      {{2027, 7, 4, 15, 6, 0, 0, 0}, 8, 15, 4},
      // The night summer time starts: 01:00 UTC is 03:00 local.
      {{2027, 3, 6, 27, 23, 30, 0, 0}, 0, 28, 0},
      {{2027, 3, 0, 28, 1, 30, 0, 0}, 3, 28, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message()
                 << row.utc.wMonth << "/" << row.utc.wDay << " " << row.utc.wHour);
    SYSTEMTIME local{};
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &row.utc, &local));
    EXPECT_EQ(local.wHour, row.hour);
    EXPECT_EQ(local.wDay, row.day);
    EXPECT_EQ(local.wDayOfWeek, row.day_of_week);
  }
}

TEST(DateAndTimeForms, AreTheUsersDefaultsUnderAnEnglishLocale) {
  const SYSTEMTIME afternoon{2026, 12, 3, 16, 14, 4, 30, 0};
  const SYSTEMTIME midnight{2027, 1, 6, 2, 0, 0, 5, 0};
  wchar_t text[64];
  ASSERT_GT(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &afternoon, nullptr, text, 64), 0);
  EXPECT_STREQ(text, L"12/16/2026");
  ASSERT_GT(GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &afternoon, nullptr, text, 64), 0);
  EXPECT_STREQ(text, L"2:04:30 PM");
  ASSERT_GT(GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &midnight, nullptr, text, 64), 0);
  EXPECT_STREQ(text, L"12:00:05 AM");
  ASSERT_GT(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &midnight, L"dddd', 'd MMM yy", text, 64), 0);
  EXPECT_STREQ(text, L"Saturday, 2 Jan 27");
  // The size asked for counts the final zero; a buffer one short fails.
  EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &afternoon, nullptr, nullptr, 0), 11);
  SetLastError(0);
  EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &afternoon, nullptr, text, 10), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  SYSTEMTIME bad = afternoon;
  bad.wMonth = 13;
  EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &bad, nullptr, text, 64), 0);
}

// The client's check of the Windows it runs on reads the version with the
// short record; the record's size must be one of the two the page names.
TEST(Version, IsReadIntoEitherRecord) {
  OSVERSIONINFOW plain{};
  plain.dwOSVersionInfoSize = sizeof plain;
  ASSERT_TRUE(GetVersionExW(&plain));
  EXPECT_EQ(plain.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
  EXPECT_GE(plain.dwMajorVersion, 5u);
  OSVERSIONINFOEXW extended{};
  extended.dwOSVersionInfoSize = sizeof extended;
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&extended)));
  EXPECT_EQ(extended.dwMajorVersion, plain.dwMajorVersion);
  EXPECT_EQ(extended.dwMinorVersion, plain.dwMinorVersion);
}

// Wine's conformance tests record ERROR_INSUFFICIENT_BUFFER on Windows.
TEST(Version, ARecordOfAnotherSizeIsRefused) {
  VOSK_CONTRACT_SKIP_UNDER(kWine, "Wine's GetVersionExW fails without setting the last error");
  OSVERSIONINFOW plain{};
  plain.dwOSVersionInfoSize = 12;
  SetLastError(0);
  EXPECT_FALSE(GetVersionExW(&plain));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

}  // namespace
}  // namespace vosk::contract
