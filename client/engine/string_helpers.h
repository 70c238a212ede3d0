// Small text helpers of the engine and the dialog. Re-entrant.
#pragma once

#include <string>
#include <vector>

namespace vosk::client {

// The path with one final backslash; a lone backslash for an empty path.
std::wstring AppendBackslash(const std::wstring& path);

// Whether the texts are equal, the letters A to Z compared without case,
// every other character exactly.
bool EqualIgnoringCase(const std::wstring& a, const std::wstring& b);

// Whether some element equals `text`, the letters A to Z compared without
// case, every other character exactly.
bool FindStringInList(const std::wstring& text, const std::vector<std::wstring>& list);

}  // namespace vosk::client
