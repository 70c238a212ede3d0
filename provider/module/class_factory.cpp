/*
 * Serves as the provider's class object: QueryInterface hands out only IUnknown and IClassFactory,
 * CreateInstance builds a provider that is given the module's lock count, and LockServer raises or
 * lowers that same count, which DllCanUnloadNow reads to decide whether the library may go.
 */
#include "provider/module/class_factory.h"

#include <new>

#include "com/com_boundary.h"
#include "provider/snapshot/vosk_provider.h"

namespace vosk::provider {

HRESULT CVoskProviderFactory::QueryInterface(REFIID riid, void** ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) {
    *ppvObject = nullptr;
    return E_NOINTERFACE;
  }
  *ppvObject = static_cast<IClassFactory*>(this);
  AddRef();
  return S_OK;
}

ULONG CVoskProviderFactory::AddRef() { return ++references_; }

// The module keeps its reference until the library unloads, so the object
// is never deleted here.
ULONG CVoskProviderFactory::Release() { return --references_; }

HRESULT CVoskProviderFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) {
  return ComBoundary([&]() -> HRESULT {
    if (ppvObject == nullptr) return E_POINTER;
    *ppvObject = nullptr;
    if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
    // With nothrow new, a failed allocation yields null and E_OUTOFMEMORY instead of an exception.
    auto* provider = new (std::nothrow)
        CVoskProvider(&module_locks_, L"SOFTWARE\\" PROVIDER_BRAND_NAME L"\\Snapshots",
                      L"" PROVIDER_DISPLAY_NAME);
    if (provider == nullptr) return E_OUTOFMEMORY;
    // This reference keeps the provider alive through QueryInterface; after the matching Release,
    // only what QueryInterface added is left for the caller.
    provider->AddRef();
    const HRESULT hr = provider->QueryInterface(riid, ppvObject);
    provider->Release();  // destroys the object when the query failed
    return hr;
  });
}

HRESULT CVoskProviderFactory::LockServer(BOOL fLock) {
  if (fLock) {
    ++module_locks_;
  } else {
    --module_locks_;
  }
  return S_OK;
}

}  // namespace vosk::provider
