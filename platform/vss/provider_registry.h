// Where the VSS stand-in keeps its registered providers, as Windows keeps
// them: one key per provider under
// HKLM\SYSTEM\CurrentControlSet\Services\VSS\Providers, named by the
// provider id, with the display name as default value, "Type" (REG_DWORD),
// "Version" and "VersionId" (REG_SZ), and a "CLSID" subkey whose default
// value is the class id. Thread-safe through the registry.
#pragma once

#include <string>
#include <vector>

#include "vosk_platform.h"

namespace vosk::vss {

struct RegisteredProvider {
  VSS_ID id;
  CLSID class_id;
  std::wstring name;
  VSS_PROVIDER_TYPE type;
  std::wstring version;
  VSS_ID version_id;
};

inline constexpr wchar_t kProvidersKey[] = L"SYSTEM\\CurrentControlSet\\Services\\VSS\\Providers";

// VSS_E_PROVIDER_ALREADY_REGISTERED when a provider with that id is known.
[[nodiscard]] HRESULT AddProvider(const RegisteredProvider& provider);

// VSS_E_PROVIDER_NOT_REGISTERED when no provider has that id.
[[nodiscard]] HRESULT RemoveProvider(const VSS_ID& id);

// Every registered provider whose key is complete, in key order.
[[nodiscard]] HRESULT ListProviders(std::vector<RegisteredProvider>& providers);

}  // namespace vosk::vss
