// The error the engine raises where a Win32 call or a GUID text fails, and
// where a trace line cannot be formatted: it carries the HRESULT. It leaves
// every engine operation up to the engine's caller, whose commands and
// workers catch it and count the operation as failed.
#pragma once

#include <stdexcept>

#include "vosk_platform.h"

namespace vosk::client {

class HResultError : public std::runtime_error {
 public:
  explicit HResultError(HRESULT hr);
  HRESULT hr() const { return hr_; }

 private:
  HRESULT hr_;
};

}  // namespace vosk::client
