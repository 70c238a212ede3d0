// GUIDs in one fixed order, by their bytes, for ordered containers keyed by
// an id. Both targets, header only. Thread-safety: none needed.
#pragma once

#include <cstring>

#include "vosk_platform.h"

namespace vosk {

struct GuidLess {
  bool operator()(const GUID& a, const GUID& b) const {
    return std::memcmp(&a, &b, sizeof(GUID)) < 0;
  }
};

}  // namespace vosk
