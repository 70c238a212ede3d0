// The vvss commands. Each takes the words after its name and answers the
// exit code: 0 done, 1 the operation failed (the engine has said why on
// standard error). Bad use raises UsageError. Each command makes a fresh
// engine for every operation, as the dialog does.
#pragma once

#include <string>
#include <vector>

#include "client/cli/terminal_front.h"

namespace vosk::cli {

using Words = std::vector<std::string>;

int VolumesCommand(const Words& words, TerminalFront& front);
int ListCommand(const Words& words, TerminalFront& front);
int CreateCommand(const Words& words, TerminalFront& front);
int DeleteCommand(const Words& words, TerminalFront& front);
int ExposeCommand(const Words& words, TerminalFront& front);
int ProvidersCommand(const Words& words, TerminalFront& front);
int WritersCommand(const Words& words, TerminalFront& front);
int ScheduleCommand(const Words& words, TerminalFront& front);

// The shadow copies' lines (or JSON objects) on standard output.
void PrintShadowCopies(const std::vector<ShadowCopyRecord>& copies, bool json);

// A GUID given on the command line; UsageError when it is not one.
VSS_ID ParseGuidArgument(const std::string& text, const char* what);

}  // namespace vosk::cli
