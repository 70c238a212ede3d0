// A stand-in that finds stored state it cannot use (a damaged file of the
// state root) says so in the Application event log and on standard error,
// as Windows writes a damaged store to its event log, and then answers its
// caller with the error code Windows would. Each text is said once per process: a listing may meet
// the same damage at every drive letter. Thread-safe.
#pragma once

#include <exception>
#include <string_view>

namespace vosk {

// "`who`: what `error` says", where the error names the file and what is
// wrong in it.
void ReportUnusableState(std::string_view who, const std::exception& error);

}  // namespace vosk
