/*
 * Joins the system folder and a library name into one full path and loads it.
 */
#include <string>

#include "late_imports/late_export.h"

namespace vosk::late_imports {

HMODULE SystemLibrary(const wchar_t* name) {
  wchar_t folder[MAX_PATH];
  const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0) return nullptr;
  // GetSystemDirectoryW answers the size it needs when the buffer is too small, so MAX_PATH or
  // more means the folder did not fit.
  if (length >= MAX_PATH) {
    ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  const std::wstring path = std::wstring(folder, length) + L"\\" + name;
  return ::LoadLibraryW(path.c_str());
}

}  // namespace vosk::late_imports
