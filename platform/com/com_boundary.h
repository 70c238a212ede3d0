// The one catch-all at each COM boundary (the provider's methods, its
// module's entry points and class object, the VSS stand-in's objects): no
// exception leaves a COM method or a DLL entry point. Running out of memory
// answers E_OUTOFMEMORY, anything else E_UNEXPECTED. Both targets.
// Thread-safety: none of its own; the body's rules apply.
#pragma once

#include <new>

#include "vosk_platform.h"

template <typename Body>
HRESULT ComBoundary(Body body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}
