// A minimal in-process COM server: one class with a counter interface, a
// class object, and the module lock count that DllCanUnloadNow reports.
#include <atomic>

#include "test_server.h"

namespace {

// Live Counter objects plus outstanding LockServer locks; DllCanUnloadNow answers from this count.
std::atomic<long> module_locks{0};

class Counter final : public ITestCounter {
 public:
  // Each counter holds the module while it lives.
  Counter() { ++module_locks; }
  ~Counter() { --module_locks; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    // Both ids return the same pointer, with a reference added for the caller.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ITestCounter)) {
      *ppv = static_cast<ITestCounter*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    // Deleted at zero, which also drops its module lock.
    if (left == 0) delete this;
    return left;
  }
  LONG STDMETHODCALLTYPE Increment() override { return ++count_; }

 private:
  // Starts at 1: the reference held by whoever created the object.
  std::atomic<ULONG> refs_{1};
  LONG count_ = 0;
};

class Factory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *ppv = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // Fixed counts: the one factory is static and never deleted, so its references are not tracked
  // and QueryInterface adds none.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    auto* counter = new Counter();
    // QueryInterface adds the caller's reference and Release drops the creator's: on success the
    // count is 1; for an unknown riid it reaches 0 and the counter is deleted.
    const HRESULT hr = counter->QueryInterface(riid, ppv);
    counter->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    // Locks and unlocks share one count with the live counters.
    module_locks += lock ? 1 : -1;
    return S_OK;
  }
};

Factory factory;

}  // namespace

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualCLSID(rclsid, CLSID_TestCounter)) return CLASS_E_CLASSNOTAVAILABLE;
  return factory.QueryInterface(riid, ppv);
}

// S_OK only when no counter lives and no lock is held.
STDAPI DllCanUnloadNow() { return module_locks == 0 ? S_OK : S_FALSE; }
