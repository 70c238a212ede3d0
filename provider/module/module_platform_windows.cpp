// The provider module on Windows: the DLL's own path and resources, the
// type library through the OLE automation services, and the thread locale.
#include "provider/module/module.h"
#include "provider/module/module_platform.h"
#include "provider/module/provider_ids.h"

namespace {

HINSTANCE module_instance = nullptr;

}  // namespace

// The DLL entry point: remembers the module handle, and refuses to load when
// the module could not initialise.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    module_instance = instance;
    return vosk::provider::CVoskVssModule::Instance().InitializationFailed() ? FALSE : TRUE;
  }
  return TRUE;
}

namespace vosk::provider {

std::wstring ModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(module_instance, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::string RegistrarScript(int id) {
  HRSRC resource = ::FindResourceW(module_instance, MAKEINTRESOURCEW(id), L"REGISTRY");
  if (resource == nullptr) return {};
  HGLOBAL loaded = ::LoadResource(module_instance, resource);
  const void* data = loaded ? ::LockResource(loaded) : nullptr;
  if (data == nullptr) return {};
  return std::string(static_cast<const char*>(data), ::SizeofResource(module_instance, resource));
}

HRESULT RegisterTypeLibrary(const std::wstring& module_path) {
  ITypeLib* library = nullptr;
  std::wstring path = module_path;
  HRESULT hr = ::LoadTypeLib(path.c_str(), &library);
  if (FAILED(hr)) {
    const auto dot = path.find_last_of(L'.');
    path = (dot == std::wstring::npos ? path : path.substr(0, dot)) + L".tlb";
    hr = ::LoadTypeLib(path.c_str(), &library);
  }
  if (FAILED(hr)) return hr;
  hr = ::RegisterTypeLib(library, path.data(), nullptr);
  library->Release();
  return hr;
}

HRESULT UnregisterTypeLibrary() {
  return ::UnRegisterTypeLib(LIBID_VoskVssLib, kTypeLibMajor, kTypeLibMinor, kTypeLibLocale,
                             PROVIDER_SYSKIND);
}

ScopedSystemLocale::ScopedSystemLocale() : previous_(::GetThreadLocale()) {
  ::SetThreadLocale(LOCALE_SYSTEM_DEFAULT);
}

ScopedSystemLocale::~ScopedSystemLocale() { ::SetThreadLocale(previous_); }

void PrepareScsiHost() {}

}  // namespace vosk::provider
