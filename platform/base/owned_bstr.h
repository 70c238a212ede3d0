// OwnedBstr: owns one system string (BSTR) and frees it when it goes, on
// every way out of the code that asked for it. Both targets, header only:
// SysAllocStringLen and SysFreeString come from the platform's COM.
// Thread-safety: as a value.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "vosk_platform.h"

namespace vosk {

class OwnedBstr {
 public:
  OwnedBstr() = default;
  // A new string holding `text`; none (false) when the allocator has no
  // room.
  explicit OwnedBstr(std::wstring_view text)
      : text_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  ~OwnedBstr() { SysFreeString(text_); }
  OwnedBstr(OwnedBstr&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
  OwnedBstr& operator=(OwnedBstr&& other) noexcept {
    std::swap(text_, other.text_);
    return *this;
  }
  OwnedBstr(const OwnedBstr&) = delete;
  OwnedBstr& operator=(const OwnedBstr&) = delete;

  BSTR get() const { return text_; }
  explicit operator bool() const { return text_ != nullptr; }

  // Where a call stores the new string; the one held before is freed.
  BSTR* out() {
    SysFreeString(std::exchange(text_, nullptr));
    return &text_;
  }

  // Hands the string to the caller, who frees it from now on.
  [[nodiscard]] BSTR release() { return std::exchange(text_, nullptr); }

  // The text; empty when there is none.
  std::wstring str() const { return text_ == nullptr ? std::wstring() : std::wstring(text_); }

 private:
  BSTR text_ = nullptr;
};

}  // namespace vosk
