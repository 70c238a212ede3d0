// The class object of the provider: creates CVoskProvider objects, each a
// lock on the module while it lives. Lives as long as the module.
#pragma once

#include <atomic>

#include "vosk_platform.h"

namespace vosk::provider {

class CVoskProviderFactory final : public IClassFactory {
 public:
  explicit CVoskProviderFactory(std::atomic<LONG>& module_locks) : module_locks_(module_locks) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid,
                                           void** ppvObject) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) override;

 private:
  std::atomic<LONG>& module_locks_;
  std::atomic<ULONG> references_{1};  // the module's own
};

}  // namespace vosk::provider
