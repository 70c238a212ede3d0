// ComPtr: owns one reference to a COM interface and releases it when it
// goes. Copies add a reference, moves take it over. Both targets: only
// IUnknown's AddRef, Release and QueryInterface are used.
// Thread-safety: as a plain pointer; the object's own rules apply to calls.
#pragma once

#include <utility>

#include "vosk_platform.h"

namespace vosk {

template <typename Interface>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr& other) : pointer_(other.pointer_) {
    if (pointer_ != nullptr) pointer_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(pointer_, other.pointer_);
    return *this;
  }
  ~ComPtr() { reset(); }

  Interface* get() const { return pointer_; }
  Interface* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }

  void reset() {
    if (Interface* released = std::exchange(pointer_, nullptr)) released->Release();
  }

  // The address a creating call stores its new reference at; whatever was
  // held is released first.
  Interface** put() {
    reset();
    return &pointer_;
  }
  void** put_void() {
    reset();
    return reinterpret_cast<void**>(&pointer_);
  }

  // Another interface of the same object.
  template <typename Other>
  [[nodiscard]] HRESULT QueryInterfaceTo(REFIID iid, ComPtr<Other>& other) const {
    return pointer_ == nullptr ? E_POINTER : pointer_->QueryInterface(iid, other.put_void());
  }

 private:
  Interface* pointer_ = nullptr;
};

}  // namespace vosk
