// ComObject: reference counting and QueryInterface for an object that
// implements one COM interface. The object starts with one reference, for
// its maker, and deletes itself when the last one goes. Both targets.
// Thread-safety: the count is atomic; the rest is the object's own.
#pragma once

#include <atomic>

#include "vosk_platform.h"

namespace vosk {

template <typename Interface>
class ComObject : public Interface {
 public:
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (!IsEqualIID(iid, IID_IUnknown) && (iid_ == nullptr || !IsEqualIID(iid, *iid_))) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<Interface*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  // `iid` is the interface's published id; an interface without one
  // answers to IUnknown only.
  explicit ComObject(const IID* iid) : iid_(iid) {}
  virtual ~ComObject() = default;

 private:
  const IID* const iid_;
  std::atomic<ULONG> references_{1};
};

}  // namespace vosk
