// Environment expansion, the system's message texts and the bounded
// formatter.
#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

#include "base/unusable_state.h"
#include "vosk_platform.h"
#include "win32/buffer_copy.h"
#include "win32/host_state.h"
#include "win32/system_messages.h"
#include "win32/windows_path.h"

using vosk::win32::Fail;

namespace {

// A %NAME% the environment has becomes its value; any other % stays, as
// does a name that is not set.
std::wstring Expand(std::wstring_view source,
                    const std::map<std::wstring, std::wstring>& environment) {
  std::wstring text;
  std::size_t i = 0;
  while (i < source.size()) {
    const std::size_t open = source.find(L'%', i);
    if (open == std::wstring_view::npos) break;
    const std::size_t close = source.find(L'%', open + 1);
    if (close == std::wstring_view::npos) break;
    const std::wstring_view name = source.substr(open + 1, close - open - 1);
    const std::wstring* value = nullptr;
    for (const auto& [known, known_value] : environment) {
      if (!name.empty() && vosk::win32::SameName(known, name)) value = &known_value;
    }
    text += source.substr(i, open - i);
    if (value != nullptr) {
      text += *value;
      i = close + 1;
    } else {
      text += L'%';
      i = open + 1;
    }
  }
  text += source.substr(i);
  return text;
}

// The format as the platform's C runtime reads it, for the C library's
// formatter: a conversion it does not know is printed as its letter, flags
// and width dropped, and a "%" the format ends in prints nothing, where the
// C library would refuse the whole format.
std::wstring AsTheRuntimeReadsIt(std::wstring_view format) {
  static constexpr std::wstring_view kFlags = L"-+ #0";
  static constexpr std::wstring_view kLengths = L"hlLqjzt";
  static constexpr std::wstring_view kConversions = L"diouxXeEfFgGaAcCsSpn";
  std::wstring text;
  std::size_t i = 0;
  while (i < format.size()) {
    if (format[i] != L'%') {
      text += format[i++];
      continue;
    }
    std::size_t end = i + 1;
    if (end < format.size() && format[end] == L'%') {
      text += L"%%";
      i = end + 1;
      continue;
    }
    while (end < format.size() && kFlags.find(format[end]) != std::wstring_view::npos) ++end;
    while (end < format.size() && (std::iswdigit(format[end]) || format[end] == L'*')) ++end;
    if (end < format.size() && format[end] == L'.') {
      ++end;
      while (end < format.size() && (std::iswdigit(format[end]) || format[end] == L'*')) ++end;
    }
    while (end < format.size() && kLengths.find(format[end]) != std::wstring_view::npos) ++end;
    if (end == format.size()) break;
    if (kConversions.find(format[end]) != std::wstring_view::npos) {
      text += format.substr(i, end + 1 - i);
    } else if (format[end] == L'%') {
      text += L"%%";
    } else {
      text += format[end];
    }
    i = end + 1;
  }
  return text;
}

}  // namespace

DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD capacity) {
  if (source == nullptr) return Fail(ERROR_INVALID_PARAMETER, 0u);
  std::map<std::wstring, std::wstring> environment;
  try {
    environment = vosk::win32::ReadHostState().environment;
  } catch (const std::exception& error) {
    vosk::ReportUnusableState("host", error);
    return Fail(ERROR_NOT_READY, 0u);
  }
  const std::wstring text = Expand(source, environment);
  const auto needed = static_cast<DWORD>(text.size() + 1);
  if (destination != nullptr && capacity >= needed) {
    text.copy(destination, text.size());
    destination[text.size()] = L'\0';
  }
  return needed;
}

// Only texts from the system, with inserts ignored: the client asks for
// nothing else.
DWORD FormatMessageW(DWORD flags, LPCVOID /*source*/, DWORD message_id, DWORD /*language*/,
                     LPWSTR buffer, DWORD capacity, va_list* /*arguments*/) {
  if ((flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 ||
      (flags & (FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE)) != 0 ||
      (flags & FORMAT_MESSAGE_IGNORE_INSERTS) == 0) {
    return Fail(ERROR_INVALID_PARAMETER, 0u);
  }
  const auto text = vosk::win32::SystemMessage(message_id);
  if (!text) return Fail(ERROR_MR_MID_NOT_FOUND, 0u);
  if (buffer == nullptr) return Fail(ERROR_INVALID_PARAMETER, 0u);
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    auto* allocated = static_cast<wchar_t*>(
        std::malloc((std::max<std::size_t>(text->size() + 1, capacity)) * sizeof(wchar_t)));
    if (allocated == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY, 0u);
    text->copy(allocated, text->size());
    allocated[text->size()] = L'\0';
    *reinterpret_cast<LPWSTR*>(buffer) = allocated;
    return static_cast<DWORD>(text->size());
  }
  if (capacity < text->size() + 1) return Fail(ERROR_INSUFFICIENT_BUFFER, 0u);
  text->copy(buffer, text->size());
  buffer[text->size()] = L'\0';
  return static_cast<DWORD>(text->size());
}

HLOCAL LocalFree(HLOCAL memory) {
  std::free(memory);
  return nullptr;
}

// glibc's vswprintf answers -1 both for a text that does not fit and for a
// bad format or argument, so the text is formatted into ever larger room
// until it fits or cannot be made at all.
HRESULT StringCchVPrintfW(LPWSTR destination, size_t capacity, LPCWSTR format, va_list arguments) {
  if (destination == nullptr || capacity == 0 || capacity > STRSAFE_MAX_CCH) {
    return STRSAFE_E_INVALID_PARAMETER;
  }
  if (format == nullptr) {
    destination[0] = L'\0';
    return STRSAFE_E_INVALID_PARAMETER;
  }
  constexpr std::size_t kLargestText = std::size_t{1} << 20;
  const std::wstring runtime_format = AsTheRuntimeReadsIt(format);
  std::vector<wchar_t> room(std::max<std::size_t>(capacity, 256));
  for (;;) {
    va_list attempt;
    va_copy(attempt, arguments);
    const int written = std::vswprintf(room.data(), room.size(), runtime_format.c_str(), attempt);
    va_end(attempt);
    if (written >= 0) break;
    if (room.size() >= kLargestText) {
      destination[0] = L'\0';
      return STRSAFE_E_INVALID_PARAMETER;
    }
    room.resize(room.size() * 4);
  }
  const std::size_t length = std::wcslen(room.data());
  const std::size_t kept = std::min(length, capacity - 1);
  std::wmemcpy(destination, room.data(), kept);
  destination[kept] = L'\0';
  return kept == length ? S_OK : STRSAFE_E_INSUFFICIENT_BUFFER;
}

HRESULT StringCchPrintfW(LPWSTR destination, size_t capacity, LPCWSTR format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const HRESULT hr = StringCchVPrintfW(destination, capacity, format, arguments);
  va_end(arguments);
  return hr;
}
