// The VSS coordinator of the stand-in VSS service: the class
// CLSID_VSSCoordinator, whose IVssAdmin registers and unregisters
// providers in the registry. A process that links the stand-in makes the
// class available to CoCreateInstance by holding a CoordinatorRegistration,
// as the system makes the real one available. Thread-safe.
#pragma once

#include "vosk_platform.h"

namespace vosk::vss {

// Registers the coordinator's class object in the process while the object
// lives. REQUIRES: COM initialised on the calling thread.
class CoordinatorRegistration {
 public:
  CoordinatorRegistration();
  ~CoordinatorRegistration();
  CoordinatorRegistration(const CoordinatorRegistration&) = delete;
  CoordinatorRegistration& operator=(const CoordinatorRegistration&) = delete;

  HRESULT result() const { return result_; }

 private:
  DWORD cookie_ = 0;  // before result_: its initialiser writes the cookie
  HRESULT result_;
};

}  // namespace vosk::vss
