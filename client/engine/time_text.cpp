// A shadow copy's creation time as the list shows it.
#include <cstdint>

#include "client/engine/vssclient.h"

namespace vosk::client {

std::wstring FileTimeToLocalString(VSS_TIMESTAMP timestamp) {
  const auto ticks = static_cast<std::uint64_t>(timestamp);
  // FILETIME keeps the 64-bit tick count as a low and a high 32-bit half.
  const FILETIME utc{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
  FILETIME local{};
  SYSTEMTIME fields{};
  // UTC ticks become local ticks, then the calendar fields that both format calls read.
  FileTimeToLocalFileTime(&utc, &local);
  FileTimeToSystemTime(&local, &fields);

  wchar_t date[64] = L"";
  wchar_t time[64] = L"";
  // Each call is limited to its 64-character buffer; the two parts are joined with one space.
  GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &fields, nullptr, date, 64);
  GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &fields, nullptr, time, 64);
  return std::wstring(date) + L' ' + time;
}

}  // namespace vosk::client
