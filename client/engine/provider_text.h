// How the client shows a provider: the dialog's snapshot rows and vvss's
// shadow copy lines both name a copy's provider this way.
//
// Threading: any thread in the multithreaded apartment; each call makes
// its own engine.
#pragma once

#include <string>

#include "vosk_platform.h"

namespace vosk::client {

// "name version" of the provider with `providerId`, looked up by a fresh
// engine; "N/A" when it cannot be had (no provider with that id, or an
// engine that could not start, whose failure the engine has reported).
std::wstring ProviderDisplayText(const VSS_ID& providerId);

}  // namespace vosk::client
