/*
 * Keeps provider registrations in the registry under kProvidersKey, one subkey per provider id in
 * braced GUID form. Each subkey holds the name as its default value, Type as a DWORD, Version and
 * VersionId as texts, and the class id as the default value of a CLSID subkey. AddProvider writes
 * that layout and RemoveProvider deletes the subkey tree. ListProviders reads it back, keeping
 * only entries in which every value parses.
 */
#include "vss/provider_registry.h"

#include <string>

#include "unique_hkey.h"

namespace vosk::vss {
namespace {

std::wstring GuidText(const GUID& guid) {
  // Room for the 38 characters of a braced GUID plus its terminator.
  wchar_t text[39];
  StringFromGUID2(guid, text, 39);
  return text;
}

LSTATUS SetText(HKEY key, const wchar_t* name, const std::wstring& value) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

bool GetText(HKEY key, const wchar_t* name, std::wstring& value) {
  wchar_t buffer[512] = {};
  // One wchar_t is held back so the zero-filled buffer stays terminated even when the stored value
  // lacks a terminator. A value too long for the rest fails the query and reads as absent.
  DWORD size = sizeof buffer - sizeof(wchar_t);
  DWORD type = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ) {
    return false;
  }
  value = buffer;
  return true;
}

bool GetGuid(HKEY key, const wchar_t* name, GUID& guid) {
  std::wstring text;
  return GetText(key, name, text) && SUCCEEDED(CLSIDFromString(text.c_str(), &guid));
}

}  // namespace

HRESULT AddProvider(const RegisteredProvider& provider) {
  const std::wstring path = std::wstring(kProvidersKey) + L"\\" + GuidText(provider.id);
  UniqueHkey key;
  DWORD disposition = 0;
  LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                   nullptr, key.out(), &disposition);
  if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  // An existing key means the id is taken; it is left as it was, not overwritten.
  if (disposition == REG_OPENED_EXISTING_KEY) return VSS_E_PROVIDER_ALREADY_REGISTERED;
  const DWORD type = provider.type;
  UniqueHkey clsid;
  if ((status = SetText(key.get(), nullptr, provider.name)) != ERROR_SUCCESS ||
      (status = RegSetValueExW(key.get(), L"Type", 0, REG_DWORD,
                               reinterpret_cast<const BYTE*>(&type), sizeof type)) !=
          ERROR_SUCCESS ||
      (status = SetText(key.get(), L"Version", provider.version)) != ERROR_SUCCESS ||
      (status = SetText(key.get(), L"VersionId", GuidText(provider.version_id))) != ERROR_SUCCESS ||
      (status = RegCreateKeyExW(key.get(), L"CLSID", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                clsid.out(), nullptr)) != ERROR_SUCCESS ||
      (status = SetText(clsid.get(), nullptr, GuidText(provider.class_id))) != ERROR_SUCCESS) {
    (void)RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());  // no half-registered provider
    return HRESULT_FROM_WIN32(status);
  }
  return S_OK;
}

HRESULT RemoveProvider(const VSS_ID& id) {
  const std::wstring path = std::wstring(kProvidersKey) + L"\\" + GuidText(id);
  const LSTATUS status = RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
  // A missing subkey is reported as an unregistered provider, not as a registry error.
  if (status == ERROR_FILE_NOT_FOUND) return VSS_E_PROVIDER_NOT_REGISTERED;
  return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status);
}

HRESULT ListProviders(std::vector<RegisteredProvider>& providers) {
  providers.clear();
  UniqueHkey root;
  LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProvidersKey, 0, KEY_READ, root.out());
  // No providers key at all is an empty list, not an error.
  if (status == ERROR_FILE_NOT_FOUND) return S_OK;
  if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    // A subkey name longer than the 256-character buffer makes RegEnumKeyExW fail, which ends the
    // listing with that error.
    DWORD chars = 256;
    status = RegEnumKeyExW(root.get(), index, name, &chars, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
    UniqueHkey key, clsid;
    RegisteredProvider provider{};
    DWORD type = 0, size = sizeof type;
    // The subkey name must itself parse as the provider id; any failed step skips only that entry.
    if (FAILED(CLSIDFromString(name, &provider.id)) ||
        RegOpenKeyExW(root.get(), name, 0, KEY_READ, key.out()) != ERROR_SUCCESS ||
        !GetText(key.get(), nullptr, provider.name) ||
        RegQueryValueExW(key.get(), L"Type", nullptr, nullptr, reinterpret_cast<BYTE*>(&type),
                         &size) != ERROR_SUCCESS ||
        !GetText(key.get(), L"Version", provider.version) ||
        !GetGuid(key.get(), L"VersionId", provider.version_id) ||
        RegOpenKeyExW(key.get(), L"CLSID", 0, KEY_READ, clsid.out()) != ERROR_SUCCESS ||
        !GetGuid(clsid.get(), nullptr, provider.class_id)) {
      continue;  // an incomplete entry is not a provider VSS could load
    }
    provider.type = static_cast<VSS_PROVIDER_TYPE>(type);
    providers.push_back(std::move(provider));
  }
  return S_OK;
}

}  // namespace vosk::vss
