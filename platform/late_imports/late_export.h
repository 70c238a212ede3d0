// An export of a system library looked up at run time, for the Windows
// target: the first of several names the library has (the 6.0 name, then
// the one 5.2 used), looked up once. Thread-safe: a look-up raced by two
// threads finds the same export twice.
#pragma once

#include <atomic>
#include <initializer_list>

#include "vosk_platform.h"

namespace vosk::late_imports {

template <typename Function>
class LateExport {
 public:
  // The export, or null when `module` is null or has none of `names`. The
  // names are read at the first call only.
  Function Get(HMODULE module, std::initializer_list<const char*> names) {
    if (!looked_up_.load(std::memory_order_acquire)) {
      Function found = nullptr;
      for (const char* name : names) {
        if (module == nullptr || found != nullptr) break;
        // Through void (*)(), the one function type every other converts
        // from without a warning.
        found = reinterpret_cast<Function>(
            reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
      }
      function_.store(found, std::memory_order_relaxed);
      looked_up_.store(true, std::memory_order_release);
    }
    return function_.load(std::memory_order_relaxed);
  }

 private:
  std::atomic<Function> function_{nullptr};
  std::atomic<bool> looked_up_{false};
};

// The name Windows 5.2's vssapi.dll exports CreateVssBackupComponents
// under: its C++ decorated name, which differs with the width.
#ifdef _WIN64
inline constexpr const char* kDecoratedCreateVssBackupComponents =
    "?CreateVssBackupComponents@@YAJPEAPEAVIVssBackupComponents@@@Z";
#else
inline constexpr const char* kDecoratedCreateVssBackupComponents =
    "?CreateVssBackupComponents@@YGJPAPAVIVssBackupComponents@@@Z";
#endif

// The system's own copy of a library, loaded by its full path in the
// system folder, so that a DLL of that name beside the program is never
// loaded in its place; null with the last error set when it cannot be
// loaded. The library stays loaded.
HMODULE SystemLibrary(const wchar_t* name);

}  // namespace vosk::late_imports
