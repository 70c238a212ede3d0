// An open registry key that is closed when the object goes, on every target.
#pragma once

#include "vosk_platform.h"

class UniqueHkey {
 public:
  UniqueHkey() = default;
  UniqueHkey(const UniqueHkey&) = delete;
  UniqueHkey& operator=(const UniqueHkey&) = delete;
  ~UniqueHkey() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  // For the out parameter of RegOpenKeyExW and RegCreateKeyExW.
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};
