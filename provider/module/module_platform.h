// What the provider module needs from its platform: where the module file
// is, its registrar scripts, the type library registration, and the thread
// locale during registration. One implementation per target, chosen by the
// build.
#pragma once

#include <string>

#include "vosk_platform.h"

namespace vosk::provider {

// The full path of the provider library file.
std::wstring ModulePath();

// The text of registrar script `id` (IDR_APPID_SCRIPT, IDR_CLASS_SCRIPT);
// empty when the module has none of that id.
std::string RegistrarScript(int id);

// Registers the type library of the module at `module_path`; S_OK or the
// HRESULT that stopped it.
[[nodiscard]] HRESULT RegisterTypeLibrary(const std::wstring& module_path);
[[nodiscard]] HRESULT UnregisterTypeLibrary();

// Puts in place the SCSI host the provider drives its arrays through: on
// Windows the platform's own, so nothing; on Linux the one the state root
// names (the emulated array by default). Throws when that cannot be made.
void PrepareScsiHost();

// Sets the calling thread's locale to the system default while the object
// lives, as the registration steps require.
class ScopedSystemLocale {
 public:
  ScopedSystemLocale();
  ~ScopedSystemLocale();
  ScopedSystemLocale(const ScopedSystemLocale&) = delete;
  ScopedSystemLocale& operator=(const ScopedSystemLocale&) = delete;

 private:
  LCID previous_;
};

}  // namespace vosk::provider
