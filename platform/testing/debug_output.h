// The text the process wrote to the debugger output (OutputDebugStringW),
// read back for tests as a debugger's viewer shows it: each call one entry,
// ended by a line end when its text has none. On Linux the stand-in appends
// it to "debug-output.log" under the current state root; on Windows a
// vectored exception handler, installed when the program starts, takes the
// debug-print exceptions that OutputDebugStringW raises, as a debugger
// would, and keeps their text; each test starts with none kept. Thread-safe;
// each call returns what was written since the previous one.
#pragma once

#include <string>

namespace vosk {

std::wstring TakeCapturedDebugOutput();

}  // namespace vosk
