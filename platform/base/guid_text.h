// GUIDs as text in the one form the platform writes them, StringFromGUID2's
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}": read from a command line or a
// state file (hexadecimal digits of either case), and written in capitals.
// Both targets. Pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vosk_platform.h"

namespace vosk {

// The GUID `text` spells; nothing when it spells none.
std::optional<GUID> ParseGuid(std::string_view text);

std::string FormatGuid(const GUID& guid);

}  // namespace vosk
