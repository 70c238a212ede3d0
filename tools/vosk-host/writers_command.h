// `vosk-host writers`: lists the writers a backup finds on this host and
// changes them (platform/vss/writer_definitions.h keeps them).
#pragma once

#include <string>
#include <vector>

namespace vosk::vosk_host {

extern const char kWritersUsage[];

// Runs `writers ARGS...`, printing to standard output. Throws commandline::UsageError for
// a command line that does not fit kWritersUsage, and any other exception
// for an operation that failed.
void RunWritersCommand(const std::vector<std::string>& args);

}  // namespace vosk::vosk_host
