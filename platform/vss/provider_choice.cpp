/*
 * Picks the provider for a volume. A request for the system provider is checked only against that
 * provider, and a named provider must be registered. A described disk is offered to each hardware
 * provider in registry order, and the system provider is the fallback.
 */
#include "vss/provider_choice.h"

#include <algorithm>

#include "base/utf16.h"
#include "vss/provider_results.h"
#include "vss/system_provider.h"

namespace vosk::vss {

HRESULT ChooseProvider(LoadedProviders& loaded, const std::vector<RegisteredProvider>& registered,
                       HostDisk& disk, const std::wstring& volume, LONG context,
                       const VSS_ID& wanted, VSS_ID& chosen) {
  // Asked only when no hardware provider is to be asked or took it.
  const auto system_takes_it = [&] { return !volume.empty() && SystemProviderSupports(volume); };
  if (IsEqualGUID(wanted, kSystemProviderId)) {
    if (!system_takes_it()) return VSS_E_VOLUME_NOT_SUPPORTED_BY_PROVIDER;
    chosen = kSystemProviderId;
    return S_OK;
  }
  const bool named = !IsEqualGUID(wanted, GUID_NULL);
  if (named && std::none_of(registered.begin(), registered.end(), [&](const RegisteredProvider& p) {
        return IsEqualGUID(p.id, wanted);
      })) {
    return VSS_E_PROVIDER_NOT_REGISTERED;
  }
  if (disk.described) {
    // The disk path, as UTF-16, is the one LUN name passed to AreLunsSupported; names points into
    // this string, so it must outlive the call.
    std::wstring name = FromUtf8(disk.path);
    for (const RegisteredProvider& registration : registered) {
      if (registration.type != VSS_PROV_HARDWARE) continue;
      if (named && !IsEqualGUID(registration.id, wanted)) continue;
      LoadedProvider* provider = nullptr;
      // A provider that fails to load is passed over, but an AreLunsSupported failure ends the
      // choice with that error.
      if (FAILED(loaded.Load(registration, provider))) continue;
      VSS_PWSZ names = name.data();
      BOOL supported = FALSE;
      const HRESULT hr =
          provider->hardware->AreLunsSupported(1, context, &names, &disk.info.get(), &supported);
      if (FAILED(hr)) return AsVssReports("AreLunsSupported", hr);
      if (supported) {
        chosen = registration.id;
        return S_OK;
      }
    }
  }
  if (named) return VSS_E_VOLUME_NOT_SUPPORTED_BY_PROVIDER;
  if (!system_takes_it()) return VSS_E_VOLUME_NOT_SUPPORTED;
  chosen = kSystemProviderId;
  return S_OK;
}

}  // namespace vosk::vss
