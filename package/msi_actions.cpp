// The Windows Installer's actions on the installed provider DLL: register
// it on install (and on the rollback of a removal), unregister it on removal
// (and on the rollback of an install), as regsvr32 would, with the reason
// of a failure in the install log. They run deferred, as the local system,
// in the installer's own process for custom actions, one at a time.
#include "vosk_platform.h"
// The installer's header builds on the Windows names, with the project's
// settings.
#include <msiquery.h>

#include <string>

#include "package/registration_outcome.h"

namespace {

using vosk::package::ActionData;
using vosk::package::ActionOutcome;

std::wstring ActionDataOf(MSIHANDLE install) {
  DWORD length = 0;
  wchar_t empty[1] = L"";
  if (MsiGetPropertyW(install, L"CustomActionData", empty, &length) != ERROR_MORE_DATA) return {};
  std::wstring data(length + 1, L'\0');
  length = static_cast<DWORD>(data.size());
  if (MsiGetPropertyW(install, L"CustomActionData", data.data(), &length) != ERROR_SUCCESS ||
      length >= data.size())
    return {};
  data.resize(length);
  return data;
}

void Log(MSIHANDLE install, INSTALLMESSAGE kind, const std::wstring& line) {
  // The line is the record's one field, never its template: a path may
  // hold brackets, which the installer would read as a property.
  const MSIHANDLE record = MsiCreateRecord(1);
  if (record == 0) return;
  MsiRecordSetStringW(record, 0, L"[1]");
  MsiRecordSetStringW(record, 1, line.c_str());
  MsiProcessMessage(install, kind, record);
  MsiCloseHandle(record);
}

std::wstring SystemText(HRESULT hr) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring result = length > 0 && text != nullptr ? std::wstring(text, length) : L"";
  LocalFree(text);
  return result;
}

class ComApartment {
 public:
  ComApartment() : initialized_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~ComApartment() {
    if (initialized_) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool initialized_;
};

class LoadedLibrary {
 public:
  explicit LoadedLibrary(const std::wstring& path)
      : module_(LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)) {}
  ~LoadedLibrary() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;
  HMODULE get() const { return module_; }

 private:
  HMODULE module_;
};

HRESULT LastError() { return HRESULT_FROM_WIN32(GetLastError()); }

// Calls the DLL's DllRegisterServer or DllUnregisterServer; the loader's or
// the lookup's failure when the DLL cannot be loaded or lacks the entry.
HRESULT CallEntry(const std::wstring& path, const char* entry) {
  LoadedLibrary library(path);
  if (library.get() == nullptr) return LastError();
  using Entry = HRESULT(STDAPICALLTYPE*)();
  const auto call =
      reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(library.get(), entry)));
  if (call == nullptr) return LastError();
  return call();
}

HRESULT CoordinatorResult() {
  IVssAdmin* admin = nullptr;
  const HRESULT hr = CoCreateInstance(CLSID_VSSCoordinator, nullptr, CLSCTX_ALL, IID_IVssAdmin,
                                      reinterpret_cast<void**>(&admin));
  if (admin != nullptr) admin->Release();
  return hr;
}

UINT Finish(MSIHANDLE install, const ActionOutcome& outcome) {
  Log(install,
      outcome.succeeded ? INSTALLMESSAGE_INFO
                        : static_cast<INSTALLMESSAGE>(INSTALLMESSAGE_ERROR | MB_OK | MB_ICONERROR),
      outcome.log_line);
  return outcome.succeeded ? ERROR_SUCCESS : ERROR_INSTALL_FAILURE;
}

constexpr const wchar_t* kNoProviderPath = L"The package gave its action no provider path.";

}  // namespace

extern "C" UINT __stdcall RegisterProvider(MSIHANDLE install) {
  try {
    const auto data = vosk::package::ParseActionData(ActionDataOf(install));
    if (!data) return Finish(install, {false, kNoProviderPath});
    ComApartment apartment;
    const HRESULT registered = CallEntry(data->provider_path, "DllRegisterServer");
    const HRESULT coordinator =
        SUCCEEDED(registered) || registered == VSS_E_PROVIDER_ALREADY_REGISTERED
            ? S_OK
            : CoordinatorResult();
    ActionOutcome outcome =
        vosk::package::RegistrationOutcome(*data, registered, coordinator, SystemText(registered));
    if (outcome.undo_registration) {
      const HRESULT unregistered = CallEntry(data->provider_path, "DllUnregisterServer");
      outcome.log_line +=
          vosk::package::UndoneRegistrationText(unregistered, SystemText(unregistered));
    }
    return Finish(install, outcome);
  } catch (...) {
    return ERROR_INSTALL_FAILURE;
  }
}

extern "C" UINT __stdcall UnregisterProvider(MSIHANDLE install) {
  try {
    const auto data = vosk::package::ParseActionData(ActionDataOf(install));
    // A removal goes on whatever its unregistration makes of it.
    if (!data) return Finish(install, {true, std::wstring(L"Warning: ") + kNoProviderPath});
    ComApartment apartment;
    const HRESULT unregistered = CallEntry(data->provider_path, "DllUnregisterServer");
    return Finish(install, vosk::package::UnregistrationOutcome(*data, unregistered,
                                                                SystemText(unregistered)));
  } catch (...) {
    return ERROR_SUCCESS;
  }
}
