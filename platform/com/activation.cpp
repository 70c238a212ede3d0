// In-process activation: a class object registered in the process with
// CoRegisterClassObject is served first; otherwise the class id is looked up
// under
// HKCR\CLSID\{clsid}\InprocServer32 in the registry, the library named by its
// default value is loaded with dlopen and asked for the class object through
// its exported DllGetClassObject. A library stays loaded until
// CoFreeUnusedLibraries finds that its DllCanUnloadNow answers S_OK.
// Thread-safe: one table of loaded servers per process, under a mutex.
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/utf16.h"
#include "com/apartment.h"
#include "unique_hkey.h"
#include "vosk_platform.h"

namespace {

struct LoadedServer {
  std::string path;
  void* library;
  LPFNGETCLASSOBJECT get_class_object;
  LPFNCANUNLOADNOW can_unload_now;  // may be missing: such a library stays
};

class ServerTable {
 public:
  // The loaded server at `path`, loading it first if needed.
  HRESULT Get(const std::string& path, LPFNGETCLASSOBJECT& get_class_object) {
    std::lock_guard guard(mutex_);
    for (const LoadedServer& server : servers_) {
      if (server.path == path) {
        get_class_object = server.get_class_object;
        return S_OK;
      }
    }
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored)) {
      std::fprintf(stderr, "COM: in-process server %s does not exist\n", path.c_str());
      return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    }
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      std::fprintf(stderr, "COM: cannot load %s: %s\n", path.c_str(), ::dlerror());
      return HRESULT_FROM_WIN32(ERROR_BAD_EXE_FORMAT);
    }
    auto get = reinterpret_cast<LPFNGETCLASSOBJECT>(::dlsym(library, "DllGetClassObject"));
    if (get == nullptr) {
      std::fprintf(stderr, "COM: %s exports no DllGetClassObject\n", path.c_str());
      ::dlclose(library);
      return CO_E_ERRORINDLL;
    }
    auto can_unload = reinterpret_cast<LPFNCANUNLOADNOW>(::dlsym(library, "DllCanUnloadNow"));
    servers_.push_back({path, library, get, can_unload});
    get_class_object = get;
    return S_OK;
  }

  void FreeUnused() {
    std::lock_guard guard(mutex_);
    std::erase_if(servers_, [](const LoadedServer& server) {
      if (server.can_unload_now == nullptr || server.can_unload_now() != S_OK) return false;
      ::dlclose(server.library);
      return true;
    });
  }

 private:
  std::mutex mutex_;
  std::vector<LoadedServer> servers_;
};

ServerTable& Servers() {
  static ServerTable table;
  return table;
}

// Class objects registered by the process itself, by cookie.
class ClassTable {
 public:
  DWORD Add(REFCLSID clsid, IUnknown* object) {
    std::lock_guard guard(mutex_);
    object->AddRef();
    entries_.push_back({++last_cookie_, clsid, object});
    return last_cookie_;
  }
  HRESULT Remove(DWORD cookie) {
    IUnknown* object = nullptr;
    {
      std::lock_guard guard(mutex_);
      auto it = std::find_if(entries_.begin(), entries_.end(),
                             [&](const Entry& entry) { return entry.cookie == cookie; });
      if (it == entries_.end()) return CO_E_OBJNOTREG;
      object = it->object;
      entries_.erase(it);
    }
    object->Release();
    return S_OK;
  }
  // The registered object of the class, with a reference for the caller.
  IUnknown* Find(REFCLSID clsid) {
    std::lock_guard guard(mutex_);
    for (const Entry& entry : entries_) {
      if (IsEqualCLSID(entry.clsid, clsid)) {
        entry.object->AddRef();
        return entry.object;
      }
    }
    return nullptr;
  }

 private:
  struct Entry {
    DWORD cookie;
    CLSID clsid;
    IUnknown* object;
  };
  std::mutex mutex_;
  DWORD last_cookie_ = 0;
  std::vector<Entry> entries_;
};

ClassTable& Classes() {
  static ClassTable table;
  return table;
}

// The library path registered for the class, or the HRESULT that says why
// there is none.
[[nodiscard]] HRESULT FindInprocServer(REFCLSID clsid, std::string& path) {
  wchar_t text[39];
  StringFromGUID2(clsid, text, 39);
  const std::wstring subkey = std::wstring(L"CLSID\\") + text + L"\\InprocServer32";
  UniqueHkey key;
  LSTATUS status = RegOpenKeyExW(HKEY_CLASSES_ROOT, subkey.c_str(), 0, KEY_READ, key.out());
  if (status == ERROR_FILE_NOT_FOUND) return REGDB_E_CLASSNOTREG;
  if (status != ERROR_SUCCESS) return REGDB_E_READREGDB;
  wchar_t value[4096];
  DWORD size = sizeof value - sizeof(wchar_t);
  DWORD type = 0;
  status =
      RegQueryValueExW(key.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  if (status == ERROR_FILE_NOT_FOUND) return REGDB_E_CLASSNOTREG;
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
    return REGDB_E_READREGDB;
  }
  value[size / sizeof(wchar_t)] = L'\0';
  path = vosk::ToUtf8(value);
  return path.empty() ? REGDB_E_CLASSNOTREG : S_OK;
}

}  // namespace

extern "C" {

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void*, REFIID riid, LPVOID* ppv) {
  if (ppv == nullptr) return E_INVALIDARG;
  *ppv = nullptr;
  if (!vosk::com::IsThreadInitialized()) return CO_E_NOTINITIALIZED;
  if ((dwClsContext & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
  if (IUnknown* registered = Classes().Find(rclsid)) {
    const HRESULT hr = registered->QueryInterface(riid, ppv);
    registered->Release();
    return hr;
  }
  std::string path;
  if (HRESULT hr = FindInprocServer(rclsid, path); FAILED(hr)) return hr;
  LPFNGETCLASSOBJECT get_class_object = nullptr;
  if (HRESULT hr = Servers().Get(path, get_class_object); FAILED(hr)) return hr;
  return get_class_object(rclsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                         LPVOID* ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory,
                                reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(pUnkOuter, riid, ppv);
  factory->Release();
  return hr;
}

void CoFreeUnusedLibraries() { Servers().FreeUnused(); }

HRESULT CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD dwClsContext, DWORD,
                              LPDWORD lpdwRegister) {
  if (pUnk == nullptr || lpdwRegister == nullptr) return E_INVALIDARG;
  if (!vosk::com::IsThreadInitialized()) return CO_E_NOTINITIALIZED;
  if ((dwClsContext & CLSCTX_INPROC_SERVER) == 0) return E_INVALIDARG;
  *lpdwRegister = Classes().Add(rclsid, pUnk);
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD dwRegister) { return Classes().Remove(dwRegister); }

}  // extern "C"
