// Writing a text to a file. Re-entrant.
#pragma once

#include <string>

namespace vosk::client {

// Creates `fileName` anew (or truncates it) and writes the text's UTF-16LE
// code units and one terminating zero unit, with no byte-order mark.
// Raises HResultError when the file cannot be created or written; no
// handle is left open.
void WriteFile(const std::wstring& fileName, const std::wstring& contents);

}  // namespace vosk::client
