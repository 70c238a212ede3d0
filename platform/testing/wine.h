// Whether the test runs under Wine, for the rows a Wine fault makes fail:
// such a row skips under Wine with the reason, and runs everywhere else.
// Thread-safe.
#pragma once

namespace vosk {

// True when ntdll exports wine_get_version, which only Wine's does. False
// on Linux, where the stand-ins run.
bool RunningUnderWine();

}  // namespace vosk
