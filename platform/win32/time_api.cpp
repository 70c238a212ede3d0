// File time conversion and the formatting of dates and times.
//
// The thread's locale is the process's LC_TIME locale. The "C" and "POSIX"
// locales and every English one format as Windows's English (United
// States) defaults: short date "M/d/yyyy", time "h:mm:ss tt". Any other
// locale gives its own date and time forms (nl_langinfo D_FMT and T_FMT).
#include <langinfo.h>

#include <clocale>
#include <ctime>
#include <cwchar>
#include <string>

#include "vosk_platform.h"
#include "win32/buffer_copy.h"
#include "win32/file_times.h"

using vosk::win32::Fail;

namespace {

// File times count 100-nanosecond intervals, ten million to the second.
constexpr std::uint64_t kIntervalsPerSecond = 10000000;
// This is the largest signed 64-bit value, and FileTimeToSystemTime refuses anything above it.
constexpr std::uint64_t kLargestFileTime = 0x7FFFFFFFFFFFFFFFull;

const wchar_t* const kMonthNames[] = {L"January",   L"February", L"March",    L"April",
                                      L"May",       L"June",     L"July",     L"August",
                                      L"September", L"October",  L"November", L"December"};
const wchar_t* const kDayNames[] = {L"Sunday",   L"Monday", L"Tuesday", L"Wednesday",
                                    L"Thursday", L"Friday", L"Saturday"};

// Queries the LC_TIME name without changing it. A null name counts as C, and the prefixes match
// names such as en_US.UTF-8 or C.UTF-8.
bool UsesEnglishDefaults() {
  const char* name = std::setlocale(LC_TIME, nullptr);
  const std::string locale = name ? name : "C";
  return locale == "C" || locale == "POSIX" || locale.starts_with("en") || locale.starts_with("C.");
}

bool IsLeapYear(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Month must be 1 to 12, because it indexes the table directly.
unsigned DaysInMonth(unsigned year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Day is checked against the real month length, so a 29th of February passes only in leap years.
bool IsValidDate(const SYSTEMTIME& time) {
  return time.wYear >= 1601 && time.wYear <= 30827 && time.wMonth >= 1 && time.wMonth <= 12 &&
         time.wDay >= 1 && time.wDay <= DaysInMonth(time.wYear, time.wMonth);
}

bool IsValidTime(const SYSTEMTIME& time) {
  return time.wHour < 24 && time.wMinute < 60 && time.wSecond < 60 && time.wMilliseconds < 1000;
}

// Day of the week of a civil date (0 = Sunday), by Zeller's congruence.
WORD DayOfWeek(unsigned year, unsigned month, unsigned day) {
  // January and February count as months 13 and 14 of the year before. Example: 2027, month 1, day
  // 2 becomes month 13 of 2026, so k is 26 and j is 20. Then h = (2 + 36 + 26 + 6 + 5 + 100) % 7 =
  // 0.
  if (month < 3) {
    month += 12;
    --year;
  }
  const unsigned k = year % 100, j = year / 100;
  const unsigned h = (day + 13 * (month + 1) / 5 + k + k / 4 + j / 4 + 5 * j) % 7;
  // In Zeller's count 0 is Saturday, and adding 6 moves Sunday to 0. The example's 0 therefore
  // becomes 6, Saturday.
  return static_cast<WORD>((h + 6) % 7);
}

// Keeps only the last two digits, with a leading zero: 7 gives 07 and 2027 gives 27.
std::wstring TwoDigits(unsigned value) {
  return std::wstring{static_cast<wchar_t>(L'0' + value / 10 % 10),
                      static_cast<wchar_t>(L'0' + value % 10)};
}

// A Windows date or time picture: d dd ddd dddd M MM MMM MMMM y yy yyyy
// h hh H HH m mm s ss t tt, and quoted literal text.
std::wstring FormatPicture(std::wstring_view picture, const SYSTEMTIME& time) {
  std::wstring text;
  for (std::size_t i = 0; i < picture.size();) {
    const wchar_t c = picture[i];
    // Text between quotes is copied without its quotes. Two adjacent quotes give one quote, and a
    // quote left open copies the rest of the picture.
    if (c == L'\'') {
      const std::size_t end = picture.find(L'\'', i + 1);
      if (end == i + 1) {
        text += L'\'';  // '' is a quote
      } else {
        text += picture.substr(i + 1, end == std::wstring_view::npos ? end : end - i - 1);
      }
      i = end == std::wstring_view::npos ? picture.size() : end + 1;
      continue;
    }
    // A run of one letter forms one field, and its length picks the form. Runs longer than the
    // forms listed take the last form, so ddddd gives the full weekday and yyy the full year.
    std::size_t count = 1;
    while (i + count < picture.size() && picture[i + count] == c) ++count;
    i += count;
    // The twelve-hour clock shows both 0 and 12 as 12, and 14 as 2.
    const unsigned hour12 = time.wHour % 12 == 0 ? 12 : time.wHour % 12;
    switch (c) {
      case L'd':
        // The day of week must already be set; GetDateFormatW computes it before calling.
        text += count == 1   ? std::to_wstring(time.wDay)
                : count == 2 ? TwoDigits(time.wDay)
                : count == 3 ? std::wstring(kDayNames[time.wDayOfWeek % 7], 3)
                             : kDayNames[time.wDayOfWeek % 7];
        break;
      case L'M':
        text += count == 1   ? std::to_wstring(time.wMonth)
                : count == 2 ? TwoDigits(time.wMonth)
                : count == 3 ? std::wstring(kMonthNames[time.wMonth - 1], 3)
                             : kMonthNames[time.wMonth - 1];
        break;
      case L'y':
        // A single y drops the leading zero of the two-digit year, so 2005 gives 5 where yy gives
        // 05.
        text += count <= 2
                    ? (count == 1 ? std::to_wstring(time.wYear % 100) : TwoDigits(time.wYear % 100))
                    : std::to_wstring(time.wYear);
        break;
      case L'h':
        text += count == 1 ? std::to_wstring(hour12) : TwoDigits(hour12);
        break;
      case L'H':
        text += count == 1 ? std::to_wstring(time.wHour) : TwoDigits(time.wHour);
        break;
      case L'm':
        text += count == 1 ? std::to_wstring(time.wMinute) : TwoDigits(time.wMinute);
        break;
      case L's':
        text += count == 1 ? std::to_wstring(time.wSecond) : TwoDigits(time.wSecond);
        break;
      case L't':
        // One t gives A or P, and two or more give AM or PM, with noon counted as PM.
        text += count == 1 ? std::wstring(time.wHour < 12 ? L"A" : L"P")
                           : std::wstring(time.wHour < 12 ? L"AM" : L"PM");
        break;
      default:
        // Any other character, such as / or :, is copied as many times as it repeats.
        text.append(count, c);
    }
  }
  return text;
}

// The locale's own form through strftime.
std::wstring FormatWithLocale(nl_item item, const SYSTEMTIME& time) {
  std::tm fields{};
  fields.tm_year = time.wYear - 1900;
  fields.tm_mon = time.wMonth - 1;
  fields.tm_mday = time.wDay;
  fields.tm_wday = time.wDayOfWeek;
  fields.tm_hour = time.wHour;
  fields.tm_min = time.wMinute;
  fields.tm_sec = time.wSecond;
  wchar_t text[128];
  // nl_langinfo answers a narrow strftime format for the current locale, which is widened byte by
  // byte for wcsftime.
  const std::string format = nl_langinfo(item);
  const std::wstring wide_format(format.begin(), format.end());
  // wcsftime answers 0 when the text and its zero do not fit in 128 characters, and that yields an
  // empty text.
  const std::size_t length = std::wcsftime(text, std::size(text), wide_format.c_str(), &fields);
  return std::wstring(text, length);
}

// Answers as GetDateFormatW and GetTimeFormatW do: the characters written
// with the zero, or with no buffer the characters needed.
int Deliver(const std::wstring& text, LPWSTR buffer, int capacity) {
  const int needed = static_cast<int>(text.size() + 1);
  // Capacity 0 is a size query and works even with no buffer; for example, 12/16/2026 needs 11.
  if (capacity == 0) return needed;
  if (buffer == nullptr || capacity < needed) return Fail(ERROR_INSUFFICIENT_BUFFER, 0);
  text.copy(buffer, text.size());
  buffer[text.size()] = L'\0';
  return needed;
}

// The local calendar fields of an instant, with the rules in force then.
SYSTEMTIME LocalFields(std::time_t instant) {
  std::tm local{};
  // localtime_r applies the zone rules in force at that instant, so summer time follows the date
  // given rather than today's rule. Milliseconds stay zero.
  localtime_r(&instant, &local);
  SYSTEMTIME time{};
  time.wYear = static_cast<WORD>(local.tm_year + 1900);
  time.wMonth = static_cast<WORD>(local.tm_mon + 1);
  time.wDay = static_cast<WORD>(local.tm_mday);
  time.wDayOfWeek = static_cast<WORD>(local.tm_wday);
  time.wHour = static_cast<WORD>(local.tm_hour);
  time.wMinute = static_cast<WORD>(local.tm_min);
  time.wSecond = static_cast<WORD>(local.tm_sec);
  return time;
}

// Gives the current local time, to the second, for calls that get no time.
SYSTEMTIME Now() { return LocalFields(std::time(nullptr)); }

}  // namespace

void GetSystemTimeAsFileTime(LPFILETIME now) {
  if (now == nullptr) return;
  timespec time{};
  clock_gettime(CLOCK_REALTIME, &time);
  *now = vosk::win32::ToFileTime(time);
}

BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* utc,
                                     LPSYSTEMTIME local_time) {
  // Only the zone in force: the client names no other.
  if (zone != nullptr || utc == nullptr || local_time == nullptr || !IsValidDate(*utc) ||
      !IsValidTime(*utc)) {
    return Fail(ERROR_INVALID_PARAMETER, FALSE);
  }
  std::tm fields{};
  fields.tm_year = utc->wYear - 1900;
  fields.tm_mon = utc->wMonth - 1;
  fields.tm_mday = utc->wDay;
  fields.tm_hour = utc->wHour;
  fields.tm_min = utc->wMinute;
  fields.tm_sec = utc->wSecond;
  // timegm reads the fields as UTC and gives seconds since the Unix epoch; -1 is taken as failure.
  const std::time_t instant = timegm(&fields);
  if (instant == -1) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  SYSTEMTIME time = LocalFields(instant);
  // localtime has no milliseconds, so they are carried over from the input.
  time.wMilliseconds = utc->wMilliseconds;
  *local_time = time;
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* file_time, LPFILETIME local_time) {
  if (file_time == nullptr || local_time == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  // Windows applies the bias in force now, not the one of the time given.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_gmtoff is seconds east of UTC, so a zone five hours west gives -18000 s, or
  // -180,000,000,000 intervals.
  const std::int64_t bias =
      static_cast<std::int64_t>(local.tm_gmtoff) * static_cast<std::int64_t>(kIntervalsPerSecond);
  const auto value = static_cast<std::int64_t>(vosk::win32::FileTimeValue(*file_time)) + bias;
  // A result before the start of 1601 cannot be a file time, so it fails.
  if (value < 0) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  *local_time = vosk::win32::MakeFileTime(static_cast<std::uint64_t>(value));
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* file_time, LPSYSTEMTIME system_time) {
  if (file_time == nullptr || system_time == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  const std::uint64_t value = vosk::win32::FileTimeValue(*file_time);
  if (value > kLargestFileTime) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  std::uint64_t seconds = value / kIntervalsPerSecond;
  std::uint64_t days = seconds / 86400;
  seconds %= 86400;
  SYSTEMTIME time{};
  // The remaining intervals divided by 10,000 give milliseconds: 1,250,000 gives 125.
  time.wMilliseconds = static_cast<WORD>(value % kIntervalsPerSecond / 10000);
  time.wHour = static_cast<WORD>(seconds / 3600);
  time.wMinute = static_cast<WORD>(seconds / 60 % 60);
  time.wSecond = static_cast<WORD>(seconds % 60);
  // Day 0 is a Monday, so adding 1 maps it to 1, with Sunday as 0.
  time.wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
  // Whole years are peeled off from 1601 on, then whole months, leaving the day within the month
  // counted from 0.
  unsigned year = 1601;
  while (days >= (IsLeapYear(year) ? 366u : 365u)) days -= IsLeapYear(year++) ? 366 : 365;
  unsigned month = 1;
  while (days >= DaysInMonth(year, month)) days -= DaysInMonth(year, month++);
  time.wYear = static_cast<WORD>(year);
  time.wMonth = static_cast<WORD>(month);
  time.wDay = static_cast<WORD>(days + 1);
  *system_time = time;
  return TRUE;
}

int GetDateFormatW(LCID /*locale*/, DWORD flags, const SYSTEMTIME* date, LPCWSTR format,
                   LPWSTR buffer, int capacity) {
  // Only the short and long date flags and LOCALE_NOUSEROVERRIDE are accepted. Any other bit, or a
  // negative capacity, fails with ERROR_INVALID_FLAGS.
  if (capacity < 0 || (flags & ~DWORD{DATE_SHORTDATE | DATE_LONGDATE | LOCALE_NOUSEROVERRIDE})) {
    return Fail(ERROR_INVALID_FLAGS, 0);
  }
  SYSTEMTIME time = date ? *date : Now();
  if (!IsValidDate(time)) return Fail(ERROR_INVALID_PARAMETER, 0);
  // The caller's day of week is replaced with the one computed from the date, so day names always
  // match the date.
  time.wDayOfWeek = DayOfWeek(time.wYear, time.wMonth, time.wDay);
  std::wstring text;
  if (format != nullptr) {
    // A picture from the caller wins over the flags.
    text = FormatPicture(format, time);
  } else if (UsesEnglishDefaults()) {
    text = FormatPicture((flags & DATE_LONGDATE) ? L"dddd, MMMM d, yyyy" : L"M/d/yyyy", time);
  } else {
    text = FormatWithLocale(D_FMT, time);
  }
  return Deliver(text, buffer, capacity);
}

int GetTimeFormatW(LCID /*locale*/, DWORD flags, const SYSTEMTIME* time_given, LPCWSTR format,
                   LPWSTR buffer, int capacity) {
  if (capacity < 0) return Fail(ERROR_INVALID_PARAMETER, 0);
  // No time means the current local time; only the time fields are validated.
  const SYSTEMTIME time = time_given ? *time_given : Now();
  if (!IsValidTime(time)) return Fail(ERROR_INVALID_PARAMETER, 0);
  std::wstring text;
  if (format != nullptr) {
    text = FormatPicture(format, time);
  } else if (UsesEnglishDefaults()) {
    // The picture is twelve-hour h:mm:ss tt unless TIME_FORCE24HOURFORMAT is set. Dropping minutes
    // and seconds takes precedence over dropping seconds.
    std::wstring picture = (flags & TIME_FORCE24HOURFORMAT) ? L"H:mm:ss" : L"h:mm:ss tt";
    if (flags & TIME_NOMINUTESORSECONDS) {
      picture = (flags & TIME_FORCE24HOURFORMAT) ? L"H" : L"h tt";
    } else if (flags & TIME_NOSECONDS) {
      picture = (flags & TIME_FORCE24HOURFORMAT) ? L"H:mm" : L"h:mm tt";
    }
    // Cuts the picture at " tt". A 24-hour picture has none, so find gives npos and the picture
    // stays whole.
    if (flags & TIME_NOTIMEMARKER) picture = picture.substr(0, picture.find(L" tt"));
    text = FormatPicture(picture, time);
  } else {
    // Other locales use their own time form, and the flags have no effect.
    text = FormatWithLocale(T_FMT, time);
  }
  return Deliver(text, buffer, capacity);
}
