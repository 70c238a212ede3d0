// What a search of the file system finds, as one text a test compares: for
// tests of the Win32 search calls on either target (the stand-in's on
// Linux, the system's on Windows). Thread-safe as the calls are.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "vosk_platform.h"

namespace vosk {

// The names FindFirstFileW and FindNextFileW give for `pattern`, each
// followed by "(hidden)" for a hidden one, "/" for a folder, and a blank;
// "error N" when the first call fails with N; " ended N" after the names
// when the search ends with another error than ERROR_NO_MORE_FILES.
inline std::wstring SearchNames(const std::wstring& pattern) {
  WIN32_FIND_DATAW data{};
  SetLastError(0);
  const HANDLE search = FindFirstFileW(pattern.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return L"error " + std::to_wstring(GetLastError());
  std::wstring names;
  do {
    names += data.cFileName;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) names += L"(hidden)";
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) names += L"/";
    names += L" ";
  } while (FindNextFileW(search, &data));
  const DWORD ended = GetLastError();
  EXPECT_TRUE(FindClose(search));
  return ended == ERROR_NO_MORE_FILES ? names : names + L"ended " + std::to_wstring(ended);
}

}  // namespace vosk
