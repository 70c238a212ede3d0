// UniqueHandle: owns one Win32 handle whose empty value is
// INVALID_HANDLE_VALUE, and closes it when it goes. UniqueFileHandle is for
// the handles CreateFile opens, UniqueFindHandle for a FindFirstFile
// search. Both targets, header only: the closing calls come from the
// platform's Win32 layer. Thread-safety: as a value.
#pragma once

#include <utility>

#include "vosk_platform.h"

namespace vosk {

template <typename Close>
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
  ~UniqueHandle() { reset(); }
  UniqueHandle(UniqueHandle&& other) noexcept
      : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

  // Closes what was held and holds `handle` from now on.
  void reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (*this) Close()(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

struct CloseFileHandle {
  void operator()(HANDLE handle) const { (void)::CloseHandle(handle); }
};
struct CloseFindHandle {
  void operator()(HANDLE handle) const { (void)::FindClose(handle); }
};

using UniqueFileHandle = UniqueHandle<CloseFileHandle>;
using UniqueFindHandle = UniqueHandle<CloseFindHandle>;

}  // namespace vosk
