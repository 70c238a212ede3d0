// Small helpers for the registry tests: typed accessors that assert on
// failure.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "unique_hkey.h"
#include "vosk_platform.h"

namespace vosk::registry {

// The length counts one wchar_t past the view's size, so the view must be followed by a
// terminating null, as a literal or std::wstring is.
inline LSTATUS SetString(HKEY key, const wchar_t* name, std::wstring_view value) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.data()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

inline LSTATUS SetDword(HKEY key, const wchar_t* name, DWORD value) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                        sizeof value);
}

// The buffer is zero-filled so the result ends at the first null even when the stored data carries
// none. A wrong status or type is recorded as a test failure, not returned.
inline std::wstring QueryString(HKEY key, const wchar_t* name) {
  wchar_t buffer[512] = {};
  DWORD size = sizeof buffer;
  DWORD type = 0;
  EXPECT_EQ(RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  return std::wstring(buffer);
}

}  // namespace vosk::registry
