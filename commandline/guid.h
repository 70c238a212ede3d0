// A GUID on a command line, in the one form the platform writes one:
// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", hexadecimal digits of either
// case. Pure functions.
#pragma once

#include <optional>
#include <string_view>

#include "vosk_platform.h"

namespace vosk::commandline {

// The GUID `text` spells; nothing when it spells none.
std::optional<GUID> ParseGuid(std::string_view text);

}  // namespace vosk::commandline
