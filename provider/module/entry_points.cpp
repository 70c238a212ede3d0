// The four functions the provider library exports: the class object, the
// unload test, and registration with COM and VSS.
#include "base/com_ptr.h"
#include "com/com_boundary.h"
#include "provider/module/module.h"
#include "provider/module/module_platform.h"
#include "provider/module/provider_ids.h"
#include "provider/module/registrar.h"

namespace {

using vosk::provider::RegistrarAction;

// sizeof this array counts its terminating null, so the copy made before RegisterProvider keeps
// it.
constexpr wchar_t kDisplayName[] = L"" PROVIDER_DISPLAY_NAME;

// Placeholders substituted into the registrar scripts: the module's path, and the application id
// and its name fixed by the build.
vosk::provider::Replacements ScriptReplacements() {
  return {{L"MODULE", vosk::provider::ModulePath()},
          {L"APPID", L"" PROVIDER_APPID},
          {L"APPIDNAME", L"" PROVIDER_APPID_NAME}};
}

[[nodiscard]] HRESULT RunScript(int id, RegistrarAction action) {
  const std::string script = vosk::provider::RegistrarScript(id);
  // An empty text means the module has no script of that id, which is reported as a missing file.
  if (script.empty()) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  return vosk::provider::RunRegistrarScript(script, ScriptReplacements(), action);
}

// IVssAdmin of the VSS coordinator, released when the owner goes.
[[nodiscard]] HRESULT CreateVssAdmin(vosk::ComPtr<IVssAdmin>& admin) {
  return CoCreateInstance(CLSID_VSSCoordinator, nullptr, CLSCTX_ALL, IID_IVssAdmin,
                          admin.put_void());
}

}  // namespace

// S_OK only while the lock count, raised by each live provider and each LockServer(TRUE), is zero.
STDAPI DllCanUnloadNow() {
  return vosk::provider::CVoskVssModule::Instance().LockCount() == 0 ? S_OK : S_FALSE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return ComBoundary([&] {
    // The SCSI host is in place before any class object is handed out, so every provider made from
    // it finds the host ready.
    vosk::provider::PrepareScsiHost();
    return vosk::provider::CVoskVssModule::Instance().GetClassObject(rclsid, riid, ppv);
  });
}

STDAPI DllRegisterServer() {
  return ComBoundary([]() -> HRESULT {
    HRESULT hr;
    {
      vosk::provider::ScopedSystemLocale locale;
      hr = RunScript(IDR_APPID_SCRIPT, RegistrarAction::kRegister);
      if (SUCCEEDED(hr)) hr = RunScript(IDR_CLASS_SCRIPT, RegistrarAction::kRegister);
      if (SUCCEEDED(hr)) hr = vosk::provider::RegisterTypeLibrary(vosk::provider::ModulePath());
    }
    // If VSS registration below fails, the COM entries already written stay.
    if (FAILED(hr)) return hr;
    vosk::ComPtr<IVssAdmin> admin;
    if (const HRESULT created = CreateVssAdmin(admin); FAILED(created)) return created;
    wchar_t name[sizeof kDisplayName / sizeof(wchar_t)];
    wchar_t version[sizeof kVssProviderVersion / sizeof(wchar_t)];
    std::copy(std::begin(kDisplayName), std::end(kDisplayName), name);
    std::copy(std::begin(kVssProviderVersion), std::end(kVssProviderVersion), version);
    return admin->RegisterProvider(kVssProviderId, CLSID_VoskProvider, name, VSS_PROV_HARDWARE,
                                   version, kVssProviderVersionId);
  });
}

STDAPI DllUnregisterServer() {
  return ComBoundary([]() -> HRESULT {
    vosk::ComPtr<IVssAdmin> admin;
    // A failure to reach VSS or to unregister there is ignored, so the COM entries are still
    // removed when VSS is absent or never knew the provider.
    if (SUCCEEDED(CreateVssAdmin(admin))) (void)admin->UnregisterProvider(kVssProviderId);
    vosk::provider::ScopedSystemLocale locale;
    // Each removal runs even after an earlier one fails, in reverse order of registration, and the
    // first failure is returned.
    HRESULT hr = RunScript(IDR_CLASS_SCRIPT, RegistrarAction::kUnregister);
    const HRESULT typelib = vosk::provider::UnregisterTypeLibrary();
    if (SUCCEEDED(hr)) hr = typelib;
    const HRESULT appid = RunScript(IDR_APPID_SCRIPT, RegistrarAction::kUnregister);
    if (SUCCEEDED(hr)) hr = appid;
    return hr;
  });
}
