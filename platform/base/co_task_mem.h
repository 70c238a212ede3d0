// CoTaskMemPtr: owns one block of the COM task allocator, such as a text a
// COM call hands back, and frees it with CoTaskMemFree when it goes. Moves
// take the block over; there are no copies.
// Thread-safety: as a plain pointer.
#pragma once

#include <utility>

#include "vosk_platform.h"

namespace vosk {

template <typename T>
class CoTaskMemPtr {
 public:
  CoTaskMemPtr() = default;
  CoTaskMemPtr(CoTaskMemPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  CoTaskMemPtr& operator=(CoTaskMemPtr&& other) noexcept {
    std::swap(pointer_, other.pointer_);
    return *this;
  }
  CoTaskMemPtr(const CoTaskMemPtr&) = delete;
  CoTaskMemPtr& operator=(const CoTaskMemPtr&) = delete;
  ~CoTaskMemPtr() { CoTaskMemFree(pointer_); }

  T* get() const { return pointer_; }

  // Where a call writes the block it hands over; frees any block held.
  T** out() {
    CoTaskMemFree(std::exchange(pointer_, nullptr));
    return &pointer_;
  }

 private:
  T* pointer_ = nullptr;
};

}  // namespace vosk
