/*
 * Exercises the Win32 text and time calls inside HostFixture, so each test starts from a fresh
 * state root and host environment. Environment expansion reads variables set through
 * SetEnvironmentVariable alongside ones the host state already holds, such as SystemRoot and
 * SystemDrive. The message, formatter, file time and date format tests check exact texts, sizes
 * and last errors. The zone tests pin the zone with ScopedTimeZone for their scope. The last test
 * reads back what OutputDebugStringW appended to debug-output.log under the state root.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>

#include "base/utf16.h"
#include "testing/scoped_time_zone.h"
#include "win32/file_times.h"
#include "win32/testing/host_fixture.h"

namespace vosk::win32 {
namespace {

using TextTimeApiTest = HostFixture;

// Answers either the expanded text, cut to needed minus the counted zero, or "needs N" when the
// call reports more room than the capacity given; the '#' fill would show if the call wrote fewer
// characters than it claimed.
std::wstring Expand(const wchar_t* text, DWORD capacity = MAX_PATH) {
  std::wstring buffer(MAX_PATH, L'#');
  const DWORD needed = ExpandEnvironmentStringsW(text, buffer.data(), capacity);
  if (needed > capacity) return L"needs " + std::to_wstring(needed);
  return buffer.substr(0, needed - 1);
}

TEST_F(TextTimeApiTest, EnvironmentExpansionSeesTheHostsVariables) {
  SetEnvironmentVariable(L"AppData", L"C:\\Users\\op\\AppData");
  EXPECT_EQ(Expand(L"%SystemRoot%\\system32"), L"C:\\Windows\\system32");
  EXPECT_EQ(Expand(L"%systemdrive%%APPDATA%"), L"C:C:\\Users\\op\\AppData");
  // The unset name keeps its percent signs, and scanning resumes at its closing %. That % pairs
  // with the next one into an empty name, which is never looked up. Only then does %SystemDrive%
  // open, giving %NotSet% followed by C:.
  EXPECT_EQ(Expand(L"%NotSet%%SystemDrive%"), L"%NotSet%C:");
  // The % after 100 pairs with the one before the last word, and the name between them is not set.
  // The last % has no partner, so the text comes back unchanged.
  EXPECT_EQ(Expand(L"100% sure %"), L"100% sure %");
  // Capacity 5 is short of the 11 that C:\Windows and its zero need, so nothing is written and
  // only the size is reported.
  EXPECT_EQ(Expand(L"%SystemRoot%", 5), L"needs 11");
  SetEnvironmentVariable(L"APPDATA", L"");
  // An empty value leaves the reference as written, just as an unset name does.
  EXPECT_EQ(Expand(L"%AppData%"), L"%AppData%");
  EXPECT_THROW(SetEnvironmentVariable(L"A=B", L"x"), HostAdminError);
}

TEST_F(TextTimeApiTest, SystemTextsOfErrorsAndHResults) {
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  wchar_t buffer[512];
  const struct {
    DWORD code;
    const wchar_t* text;
  } cases[] = {
      {2, L"The system cannot find the file specified.\r\n"},
      {0x80070002, L"The system cannot find the file specified.\r\n"},
      {0x80070057, L"The parameter is incorrect.\r\n"},
      {0x80004005, L"Unspecified error\r\n"},
  };
  // Each text is compared with its line end. The facility-Win32 HRESULT around code 2 reads as
  // code 2 itself, so both give the same text.
  for (const auto& c : cases) {
    const DWORD length = FormatMessageW(flags, nullptr, c.code, 0, buffer, 512, nullptr);
    EXPECT_EQ(std::wstring(buffer, length), c.text);
  }
  EXPECT_EQ(FormatMessageW(flags, nullptr, 0x8004FFFF, 0, buffer, 512, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
  EXPECT_EQ(FormatMessageW(flags, nullptr, 2, 0, buffer, 5, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  // With FORMAT_MESSAGE_ALLOCATE_BUFFER, the buffer argument carries the address of a pointer that
  // receives a malloc block, and capacity 0 sets no minimum size. LocalFree releases the block
  // with free and answers nullptr.
  LPWSTR allocated = nullptr;
  const DWORD length = FormatMessageW(flags | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, 5, 0,
                                      reinterpret_cast<LPWSTR>(&allocated), 0, nullptr);
  ASSERT_NE(allocated, nullptr);
  EXPECT_EQ(std::wstring(allocated, length), L"Access is denied.\r\n");
  EXPECT_EQ(LocalFree(allocated), nullptr);
}

TEST_F(TextTimeApiTest, BoundedFormatterCutsWhatDoesNotFit) {
  wchar_t buffer[8];
  EXPECT_EQ(StringCchPrintfW(buffer, 8, L"%ls:%4d", L"ab", 45), S_OK);
  EXPECT_EQ(std::wstring(buffer), L"ab:  45");
  EXPECT_EQ(StringCchPrintfW(buffer, 8, L"%ls", L"0123456789"), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::wstring(buffer), L"0123456");
  // The 10002-character text overflows the first 256-character room, so the formatter retries at
  // 1024, 4096 and then 16384, where it fits; only the first seven characters are kept.
  const std::wstring long_text(10000, L'x');
  EXPECT_EQ(StringCchPrintfW(buffer, 8, L"[%ls]", long_text.c_str()),
            STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::wstring(buffer), L"[xxxxxx");
  EXPECT_EQ(StringCchPrintfW(buffer, 0, L"x"), STRSAFE_E_INVALID_PARAMETER);
  // A format ending in a lone % prints nothing for it, where glibc would refuse the whole format.
  EXPECT_EQ(StringCchPrintfW(buffer, 8, L"abc%"), S_OK);
  EXPECT_EQ(std::wstring(buffer), L"abc");
  // The unknown conversion H prints as its letter with its flag and width dropped, and %% prints
  // one percent sign.
  EXPECT_EQ(StringCchPrintfW(buffer, 8, L"%-5H|%%|%ls", L"x"), S_OK);
  EXPECT_EQ(std::wstring(buffer), L"H|%|x");
}

// 2026-12-16 14:24:30.125 UTC, a Wednesday.
constexpr std::uint64_t kSampleTime = kUnixEpochAsFileTime + 1797431070ull * 10000000 + 1250000;

TEST_F(TextTimeApiTest, FileTimesBecomeCalendarFieldsAndLocalTime) {
  SYSTEMTIME fields{};
  const FILETIME sample = MakeFileTime(kSampleTime);
  ASSERT_TRUE(FileTimeToSystemTime(&sample, &fields));
  EXPECT_EQ(fields.wYear, 2026);
  EXPECT_EQ(fields.wMonth, 12);
  EXPECT_EQ(fields.wDay, 16);
  EXPECT_EQ(fields.wDayOfWeek, 3);
  EXPECT_EQ(fields.wHour, 14);
  EXPECT_EQ(fields.wMinute, 24);
  EXPECT_EQ(fields.wSecond, 30);
  EXPECT_EQ(fields.wMilliseconds, 125);
  const FILETIME first = MakeFileTime(0);
  ASSERT_TRUE(FileTimeToSystemTime(&first, &fields));
  EXPECT_EQ(fields.wYear, 1601);
  EXPECT_EQ(fields.wDayOfWeek, 1);
  const FILETIME too_large = MakeFileTime(0x8000000000000000ull);
  EXPECT_FALSE(FileTimeToSystemTime(&too_large, &fields));

  const ScopedTimeZone zone("UTC+5");  // five hours west, no summer time
  FILETIME local{};
  ASSERT_TRUE(FileTimeToLocalFileTime(&sample, &local));
  // The bias is tm_gmtoff, here -18000 seconds, times ten million intervals per second.
  EXPECT_EQ(FileTimeValue(local), kSampleTime - 5ull * 3600 * 10000000);
}

TEST_F(TextTimeApiTest, LocalFieldsFollowTheRulesInForceAtTheTimeGiven) {
  // Central European time: UTC+1, and UTC+2 from the last Sunday of March
  // to the last Sunday of October.
  const ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  const struct {
    SYSTEMTIME utc;
    WORD hour, day, day_of_week;
  } cases[] = {
      {{2027, 1, 0, 15, 7, 0, 0, 0}, 8, 15, 5},
      {{2027, 7, 0, 15, 6, 0, 0, 0}, 8, 15, 4},
      {{2027, 3, 0, 27, 23, 30, 0, 0}, 0, 28, 0},  // the night summer time starts
  };
  // The third case is 23:30 UTC, before summer time begins later that night, so UTC+1 still
  // applies and gives 00:30 on the next day, a Sunday.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utc.wMonth);
    SYSTEMTIME local{};
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &c.utc, &local));
    EXPECT_EQ(local.wHour, c.hour);
    EXPECT_EQ(local.wDay, c.day);
    EXPECT_EQ(local.wDayOfWeek, c.day_of_week);
  }
  SYSTEMTIME bad{2027, 13, 0, 1, 0, 0, 0, 0}, local{};
  EXPECT_FALSE(SystemTimeToTzSpecificLocalTime(nullptr, &bad, &local));

  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  // The file time since the Unix epoch, in whole seconds, must lie within a minute of time(), so
  // both clocks read the same real time.
  const auto seconds = static_cast<std::int64_t>(
      (FileTimeValue(now) - static_cast<std::uint64_t>(kUnixEpochAsFileTime)) / 10000000);
  EXPECT_LE(std::llabs(seconds - static_cast<std::int64_t>(std::time(nullptr))), 60);
}

TEST_F(TextTimeApiTest, DatesAndTimesInTheDefaultForms) {
  // Fields run year, month, day of week, day, hour, minute, second, millisecond. The day of week
  // given here is ignored, because GetDateFormatW works it out itself.
  SYSTEMTIME afternoon{2026, 12, 0, 16, 14, 4, 30, 0};
  SYSTEMTIME midnight{2027, 1, 0, 2, 0, 0, 5, 0};
  wchar_t text[64];
  ASSERT_GT(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &afternoon, nullptr, text, 64), 0);
  EXPECT_STREQ(text, L"12/16/2026");
  ASSERT_GT(GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &afternoon, nullptr, text, 64), 0);
  EXPECT_STREQ(text, L"2:04:30 PM");
  ASSERT_GT(GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &midnight, nullptr, text, 64), 0);
  EXPECT_STREQ(text, L"12:00:05 AM");
  ASSERT_GT(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &midnight, L"dddd', 'd MMM yy", text, 64), 0);
  EXPECT_STREQ(text, L"Saturday, 2 Jan 27");
  // With no buffer and capacity 0, the call answers the 10 characters plus the zero.
  EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &afternoon, nullptr, nullptr, 0), 11);
  EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &afternoon, nullptr, text, 10), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  SYSTEMTIME bad = afternoon;
  bad.wMonth = 13;
  EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &bad, nullptr, text, 64), 0);
}

TEST_F(TextTimeApiTest, VersionAndDebuggerOutput) {
  OSVERSIONINFOEXW version{};
  version.dwOSVersionInfoSize = sizeof version;
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&version)));
  EXPECT_EQ(version.dwMajorVersion, 6u);
  EXPECT_EQ(version.dwMinorVersion, 1u);
  EXPECT_EQ(version.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
  EXPECT_EQ(version.wServicePackMajor, 1);
  SetWindowsVersion({5, 2, 3790, L""});
  OSVERSIONINFOW plain{};
  plain.dwOSVersionInfoSize = sizeof plain;
  ASSERT_TRUE(GetVersionExW(&plain));
  EXPECT_EQ(plain.dwMajorVersion * 10 + plain.dwMinorVersion, 52u);
  plain.dwOSVersionInfoSize = 12;
  EXPECT_FALSE(GetVersionExW(&plain));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  OutputDebugStringW(L"ENTER VssClient::Initialize\n");
  OutputDebugStringW(L"caf\u00e9");
  OutputDebugStringW(L"\nERROR: two lines");
  // Each text lands in the log as UTF-8, with a line break added when it does not already end in
  // one. So the second text gains a break, and the third keeps its leading break and gains one at
  // the end.
  std::ifstream log(root_.path() / "debug-output.log");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(log), {}),
            "ENTER VssClient::Initialize\ncaf\xC3\xA9\n\nERROR: two lines\n");
}

}  // namespace
}  // namespace vosk::win32
