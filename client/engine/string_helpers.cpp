/*
 * Case-blind text comparison that folds only the letters A to Z, the same comparison used to look
 * a text up in a list, and a helper that makes sure a path ends in one backslash.
 */
#include "client/engine/string_helpers.h"

#include <algorithm>

namespace vosk::client {
namespace {

wchar_t FoldAsciiCase(wchar_t c) { return (c >= L'A' && c <= L'Z') ? c - L'A' + L'a' : c; }

}  // namespace

bool EqualIgnoringCase(const std::wstring& a, const std::wstring& b) {
  // The four-iterator form of std::equal answers false when the lengths differ, so a text never
  // matches its own prefix.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](wchar_t x, wchar_t y) { return FoldAsciiCase(x) == FoldAsciiCase(y); });
}

std::wstring AppendBackslash(const std::wstring& path) {
  if (!path.empty() && path.back() == L'\\') return path;
  return path + L'\\';
}

bool FindStringInList(const std::wstring& text, const std::vector<std::wstring>& list) {
  return std::any_of(list.begin(), list.end(),
                     [&](const std::wstring& element) { return EqualIgnoringCase(text, element); });
}

}  // namespace vosk::client
