// A volume as an operator names it on the command line: a drive letter
// ("D:" or "D:\"), a mount folder, or a unique volume name. Raises
// UsageError for a text that names no volume of this machine.
#pragma once

#include <string>

namespace vosk::cli {

// The unique volume name ("\\?\Volume{GUID}\").
std::wstring ResolveVolume(const std::wstring& argument);

}  // namespace vosk::cli
