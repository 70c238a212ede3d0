/*
 * Makes the coordinator available through a COM class factory. The factory is one static object,
 * which CoordinatorRegistration registers and later revokes. Each CreateInstance builds a new
 * Coordinator, whose IVssAdmin methods pass through ComBoundary to the provider registry
 * functions.
 */
#include "vss/vss_coordinator.h"

#include <new>

#include "base/com_object.h"
#include "com/com_boundary.h"
#include "vss/object_enumerator.h"
#include "vss/provider_registry.h"

namespace vosk::vss {
namespace {

class Coordinator final : public ComObject<IVssAdmin> {
 public:
  Coordinator() : ComObject(&IID_IVssAdmin) {}

  HRESULT STDMETHODCALLTYPE RegisterProvider(VSS_ID pProviderId, CLSID ClassId,
                                             VSS_PWSZ pwszProviderName,
                                             VSS_PROVIDER_TYPE eProviderType,
                                             VSS_PWSZ pwszProviderVersion,
                                             VSS_ID ProviderVersionId) override {
    return ComBoundary([&]() -> HRESULT {
      // Null name or version strings are refused before a registry record is built from them.
      if (pwszProviderName == nullptr || pwszProviderVersion == nullptr) return E_INVALIDARG;
      return AddProvider({pProviderId, ClassId, pwszProviderName, eProviderType,
                          pwszProviderVersion, ProviderVersionId});
    });
  }
  HRESULT STDMETHODCALLTYPE UnregisterProvider(VSS_ID ProviderId) override {
    return ComBoundary([&]() -> HRESULT { return RemoveProvider(ProviderId); });
  }
  HRESULT STDMETHODCALLTYPE QueryProviders(IVssEnumObject** ppEnum) override {
    return ComBoundary([&]() -> HRESULT {
      // The out pointer is cleared first, so a failure never leaves the caller holding an old
      // value.
      if (ppEnum == nullptr) return E_INVALIDARG;
      *ppEnum = nullptr;
      std::vector<ProviderRecord> records;
      // The whole record list is read first; an enumerator is made only from a complete list, and
      // a read failure is returned as it is.
      if (const HRESULT hr = ListProviderRecords(records); FAILED(hr)) return hr;
      return MakeProviderEnumerator(std::move(records), ppEnum);
    });
  }
  HRESULT STDMETHODCALLTYPE AbortAllSnapshotsInProgress() override { return S_OK; }
};

class CoordinatorFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    // Only IUnknown and IClassFactory are answered; any other interface id gives E_NOINTERFACE
    // with the out pointer cleared.
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  // The factory is a static object that lives as long as the process, so no count is kept and
  // these fixed values are returned.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    return ComBoundary([&]() -> HRESULT {
      if (ppv == nullptr) return E_POINTER;
      *ppv = nullptr;
      // Aggregation is not supported, so any outer object is refused.
      if (outer != nullptr) return CLASS_E_NOAGGREGATION;
      auto* coordinator = new (std::nothrow) Coordinator();
      if (coordinator == nullptr) return E_OUTOFMEMORY;
      const HRESULT hr = coordinator->QueryInterface(riid, ppv);
      coordinator->Release();
      return hr;
    });
  }
  // There is nothing to keep alive, since the factory is never freed.
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

CoordinatorFactory factory;

}  // namespace

// REGCLS_MULTIPLEUSE lets this one registration serve every CoCreateInstance in the process, as an
// in-process server.
CoordinatorRegistration::CoordinatorRegistration()
    : result_(CoRegisterClassObject(CLSID_VSSCoordinator, &factory, CLSCTX_INPROC_SERVER,
                                    REGCLS_MULTIPLEUSE, &cookie_)) {}

CoordinatorRegistration::~CoordinatorRegistration() {
  // Only a successful registration wrote a cookie, so revoking is skipped when registration
  // failed.
  if (SUCCEEDED(result_)) (void)CoRevokeClassObject(cookie_);
}

}  // namespace vosk::vss
