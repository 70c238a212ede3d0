// The text of an HRESULT for the operator and the trace: the VSS codes and a
// few common ones by name, every other code as the system's message text.
// Thread-safe.
#pragma once

#include <string>

#include "vosk_platform.h"

namespace vosk::client {

// The name of a known code, else the system's text for it (line end
// included), else "<Unknown error code>".
std::wstring HResultName(HRESULT hr);

}  // namespace vosk::client
