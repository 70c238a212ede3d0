// The system's message texts for the error codes and HRESULTs the client
// can meet, as Windows words them (US English), line end included.
#pragma once

#include <optional>
#include <string_view>

#include "vosk_platform.h"

namespace vosk::win32 {

// The text for a Win32 error code or an HRESULT (one of facility Win32
// reads as its code), or nothing when the system has none.
std::optional<std::wstring_view> SystemMessage(DWORD code);

}  // namespace vosk::win32
