// The buffer rules the Win32 calls share: lengths in characters, the
// terminating zero counted in the room needed.
#pragma once

#include <string_view>

#include "vosk_platform.h"

namespace vosk::win32 {

// Copies `text` and its terminating zero into `buffer` of `capacity`
// characters when it fits; answers whether it did.
inline bool CopyWithZero(std::wstring_view text, LPWSTR buffer, DWORD capacity) {
  if (buffer == nullptr || text.size() + 1 > capacity) return false;
  text.copy(buffer, text.size());
  buffer[text.size()] = L'\0';
  return true;
}

// Answers `result` after setting the thread's last error to `error`.
template <typename Result>
Result Fail(DWORD error, Result result) {
  SetLastError(error);
  return result;
}

}  // namespace vosk::win32
