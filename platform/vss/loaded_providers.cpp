/*
 * Keeps one loaded hardware provider per registration id. Load returns the one already held, or
 * else creates it in-process through COM, asks it for its snapshot-set and notification
 * interfaces, tells it OnLoad and stores it. Destroying a LoadedProvider sends OnUnload(FALSE)
 * only when it holds notifications.
 */
#include "vss/loaded_providers.h"

namespace vosk::vss {

LoadedProvider::~LoadedProvider() {
  if (notifications) (void)notifications->OnUnload(FALSE);
}

HRESULT LoadedProviders::Load(const RegisteredProvider& registration, LoadedProvider*& loaded) {
  for (const auto& provider : providers_) {
    if (IsEqualGUID(provider->registration.id, registration.id)) {
      loaded = provider.get();
      return S_OK;
    }
  }
  auto provider = std::make_unique<LoadedProvider>();
  provider->registration = registration;
  HRESULT hr = CoCreateInstance(registration.class_id, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IVssHardwareSnapshotProvider, provider->hardware.put_void());
  // On any failure the new provider is dropped and nothing is stored, so a later Load tries again.
  if (FAILED(hr)) return hr;
  if (FAILED(hr = provider->hardware.QueryInterfaceTo(IID_IVssProviderCreateSnapshotSet,
                                                      provider->set)) ||
      FAILED(hr = provider->hardware.QueryInterfaceTo(IID_IVssProviderNotifications,
                                                      provider->notifications))) {
    provider->notifications.reset();  // never told OnLoad, so never OnUnload
    return hr;
  }
  (void)provider->notifications->OnLoad(nullptr);
  loaded = provider.get();
  providers_.push_back(std::move(provider));
  return S_OK;
}

}  // namespace vosk::vss
