// Apartment bookkeeping shared inside the COM stand-in. Thread-safe.
#pragma once

namespace vosk::com {

// Whether the calling thread has joined an apartment with CoInitializeEx.
bool IsThreadInitialized();

}  // namespace vosk::com
