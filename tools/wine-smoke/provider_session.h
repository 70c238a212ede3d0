// What the Wine smoke programs share to reach the registered provider as
// VSS does: its class id, spelled out here rather than taken from the
// provider's sources so that a wrong id in the DLL's registration shows, and
// the apartment the calling thread joins for as long as it uses it.
#pragma once

#include "vosk_platform.h"

// {87FFC00D-0203-437E-9877-7ECE1B2DE82E}
constexpr CLSID kProviderClass = {
    0x87ffc00d, 0x0203, 0x437e, {0x98, 0x77, 0x7e, 0xce, 0x1b, 0x2d, 0xe8, 0x2e}};

// The class has no ThreadingModel, so COM runs it in the main
// single-threaded apartment: the thread that makes one of these first, so
// that no proxy stands between it and the provider. Every interface must be
// released before the apartment goes.
class ProviderApartment {
 public:
  ProviderApartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ProviderApartment() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ProviderApartment(const ProviderApartment&) = delete;
  ProviderApartment& operator=(const ProviderApartment&) = delete;

  HRESULT result() const { return result_; }

 private:
  HRESULT result_;
};
