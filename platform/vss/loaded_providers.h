// The hardware providers the stand-in service has loaded: each created
// through COM from its registration and told OnLoad on first use, and kept
// until the service goes, when each is told OnUnload and released. A
// provider stays at one address while it is loaded, so a set may hold
// pointers to the ones it uses. Not thread-safe: the service's one thread.
#pragma once

#include <memory>
#include <vector>

#include "base/com_ptr.h"
#include "vosk_platform.h"
#include "vss/provider_registry.h"

namespace vosk::vss {

struct LoadedProvider {
  LoadedProvider() = default;
  ~LoadedProvider();  // OnUnload, then the references go
  LoadedProvider(const LoadedProvider&) = delete;
  LoadedProvider& operator=(const LoadedProvider&) = delete;

  RegisteredProvider registration;
  ComPtr<IVssHardwareSnapshotProvider> hardware;
  ComPtr<IVssProviderCreateSnapshotSet> set;
  ComPtr<IVssProviderNotifications> notifications;
};

class LoadedProviders {
 public:
  // The provider of `registration`, loaded now if it was not. Answers the
  // failure of creating it or of asking it for its interfaces.
  [[nodiscard]] HRESULT Load(const RegisteredProvider& registration, LoadedProvider*& loaded);

 private:
  std::vector<std::unique_ptr<LoadedProvider>> providers_;
};

}  // namespace vosk::vss
