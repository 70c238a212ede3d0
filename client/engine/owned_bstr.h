// A system string a VSS call hands out, freed on every way out of the
// operation that asked for it. Thread-safety: as a value.
#pragma once

#include <string>

#include "vosk_platform.h"

namespace vosk::client {

class OwnedBstr {
 public:
  OwnedBstr() = default;
  ~OwnedBstr() { SysFreeString(text_); }
  OwnedBstr(const OwnedBstr&) = delete;
  OwnedBstr& operator=(const OwnedBstr&) = delete;

  // Where the call stores the new string; the one held before is freed.
  BSTR* out() {
    SysFreeString(text_);
    text_ = nullptr;
    return &text_;
  }

  // The text; empty when the call left none.
  std::wstring str() const { return text_ == nullptr ? std::wstring() : std::wstring(text_); }

 private:
  BSTR text_ = nullptr;
};

}  // namespace vosk::client
