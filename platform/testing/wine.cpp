// Wine's presence, read from its ntdll. Thread-safe.
#include "testing/wine.h"

#ifdef _WIN32
#include "vosk_platform.h"
#endif

namespace vosk {

bool RunningUnderWine() {
#ifdef _WIN32
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

}  // namespace vosk
