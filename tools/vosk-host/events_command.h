// `vosk-host events`: prints the Application event log of the stand-ins
// with each event's text made as an event viewer makes it, from the message
// file the source's registration names.
#pragma once

#include <string>
#include <vector>

namespace vosk::vosk_host {

extern const char kEventsUsage[];

// Runs `events [--json]`, printing to standard output. Throws
// commandline::UsageError for arguments that do not fit kEventsUsage.
void RunEventsCommand(const std::vector<std::string>& args);

}  // namespace vosk::vosk_host
