// Writing a text to a file, and asking beforehand whether it can be
// written. Re-entrant.
#pragma once

#include <string>

#include "vosk_platform.h"

namespace vosk::client {

// Creates `fileName` anew (or truncates it) and writes the text's UTF-16LE
// code units and one terminating zero unit, with no byte-order mark.
// Raises HResultError when the file cannot be created or written; no
// handle is left open.
void WriteFile(const std::wstring& fileName, const std::wstring& contents);

// ERROR_SUCCESS when `fileName` can be opened for writing, else the
// system's error. A file made for the probe is removed again, so nothing
// is left behind.
[[nodiscard]] DWORD ProbeWritableFile(const std::wstring& fileName);

}  // namespace vosk::client
