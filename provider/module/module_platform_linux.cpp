// The provider module on Linux: its path from the dynamic loader, the
// registrar scripts compiled in, and a type library registration layer that
// writes the entries Windows' RegisterTypeLib writes for this library.
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <filesystem>
#include <mutex>

#include "base/utf16.h"
#include "emulator/configured_host.h"
#include "provider/module/module_platform.h"
#include "provider/module/provider_ids.h"
#include "provider/module/registrar_scripts.h"
#include "unique_hkey.h"

namespace vosk::provider {
namespace {

constexpr wchar_t kHelpString[] = L"VoskVss 1.0 Type Library";

// 39 characters hold the 38-character braced GUID text and its null.
std::wstring GuidText(const GUID& guid) {
  wchar_t text[39];
  StringFromGUID2(guid, text, 39);
  return text;
}

// HKCR\TypeLib\{libid}\1.0, and below it the locale and system kind.
std::wstring VersionKey() { return L"TypeLib\\" + GuidText(LIBID_VoskVssLib) + L"\\1.0"; }
// The locale subkey is kTypeLibLocale in hex, and the kind follows PROVIDER_SYSKIND, so a 64-bit
// build writes the key ending in 1.0\409\win64.
std::wstring KindKey() {
  return VersionKey() + L"\\409\\" + (PROVIDER_SYSKIND == SYS_WIN64 ? L"win64" : L"win32");
}

// Creates or opens the key under HKEY_CLASSES_ROOT and sets its default value; the size counts the
// terminating null, so "0" is stored as two characters.
[[nodiscard]] LSTATUS SetDefault(const std::wstring& path, const std::wstring& value) {
  UniqueHkey key;
  LSTATUS status = RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                   nullptr, key.out(), nullptr);
  if (status != ERROR_SUCCESS) return status;
  return RegSetValueExW(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

// Deletes `path` when no subkey is left under it.
void DeleteIfEmpty(const std::wstring& path) {
  UniqueHkey key;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.out()) != ERROR_SUCCESS)
    return;
  wchar_t name[256];
  DWORD chars = 256;
  // Any other result, including a subkey whose name overflows the buffer, leaves the key in place.
  if (RegEnumKeyExW(key.get(), 0, name, &chars, nullptr, nullptr, nullptr, nullptr) ==
      ERROR_NO_MORE_ITEMS) {
    (void)RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str());
  }
}

}  // namespace

std::wstring ModulePath() {
  Dl_info info{};
  // dladdr on this function's own address names the shared library that contains it, not the
  // program that loaded it.
  if (::dladdr(reinterpret_cast<void*>(&ModulePath), &info) == 0 || info.dli_fname == nullptr) {
    return {};
  }
  char resolved[PATH_MAX];
  // realpath resolves relative parts and links; when it fails, the loader's name is used as given.
  const char* path = ::realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
  return vosk::FromUtf8(path);
}

std::string RegistrarScript(int id) {
  if (id == IDR_APPID_SCRIPT) return kAppIdScript;
  if (id == IDR_CLASS_SCRIPT) return kClassScript;
  return {};
}

HRESULT RegisterTypeLibrary(const std::wstring& module_path) {
  const std::wstring directory = std::filesystem::path(module_path).parent_path().wstring();
  LSTATUS status;
  // Stops at the first write that fails and returns its status; keys written before it stay.
  if ((status = SetDefault(VersionKey(), kHelpString)) != ERROR_SUCCESS ||
      (status = SetDefault(KindKey(), module_path)) != ERROR_SUCCESS ||
      (status = SetDefault(VersionKey() + L"\\FLAGS", L"0")) != ERROR_SUCCESS ||
      (status = SetDefault(VersionKey() + L"\\HELPDIR", directory)) != ERROR_SUCCESS) {
    return HRESULT_FROM_WIN32(status);
  }
  return S_OK;
}

HRESULT UnregisterTypeLibrary() {
  // A failure here, as when the kind key does not exist, is returned before anything else is
  // removed.
  const LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, KindKey().c_str());
  if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  // As on Windows, the library's keys go once no registration is left.
  DeleteIfEmpty(VersionKey() + L"\\409");
  UniqueHkey locale;
  // Once the locale key is gone, no kind is left for this version, so the version key goes, and
  // the library key too if no other version remains under it.
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, (VersionKey() + L"\\409").c_str(), 0, KEY_READ,
                    locale.out()) != ERROR_SUCCESS) {
    (void)RegDeleteTreeW(HKEY_CLASSES_ROOT, VersionKey().c_str());
    DeleteIfEmpty(L"TypeLib\\" + GuidText(LIBID_VoskVssLib));
  }
  return S_OK;
}

ScopedSystemLocale::ScopedSystemLocale() : previous_(0) {}

ScopedSystemLocale::~ScopedSystemLocale() = default;

// call_once makes the configured host once per process even when DllGetClassObject runs on several
// threads; if making it throws, the flag stays unset and a later call tries again.
void PrepareScsiHost() {
  static std::once_flag once;
  std::call_once(once, [] { emulator::UseConfiguredScsiHost(); });
}

}  // namespace vosk::provider
