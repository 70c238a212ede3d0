// Apartment bookkeeping shared inside the COM stand-in. Thread-safe.
#pragma once

namespace vosk::com {

// Whether the calling thread has joined an apartment with CoInitializeEx.
bool IsThreadInitialized();

// For tests that start more than one program's worth of COM in one process:
// CoInitializeSecurity may be called again, as in a new process.
void ForgetProcessSecurity();

}  // namespace vosk::com
