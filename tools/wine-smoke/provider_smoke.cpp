// Creates the registered provider through CoCreateInstance and asks for the
// five interfaces it answers, and for one it must refuse. Prints one line
// per check; exits 0 when all pass.
#include <cstdio>

#include "tools/wine-smoke/provider_session.h"
#include "vosk_platform.h"

namespace {

// The interface id is spelled out here, as the class id is in the shared header.
constexpr IID kIVoskProvider = {
    0xedab3bff, 0x2a8a, 0x49d2, {0xa6, 0x7a, 0x53, 0x65, 0x12, 0xe2, 0xcd, 0xb9}};

}  // namespace

int main() {
  const ProviderApartment apartment;
  // Exit code 2 keeps a failed apartment apart from the exit code 1 that failed checks give.
  if (FAILED(apartment.result())) return 2;
  IUnknown* provider = nullptr;
  HRESULT hr = CoCreateInstance(kProviderClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                reinterpret_cast<void**>(&provider));
  std::printf("CoCreateInstance: 0x%08lx\n", static_cast<unsigned long>(hr));
  if (FAILED(hr)) return 1;
  struct Face {
    const char* name;
    IID iid;
    bool answered;
  };
  // The last entry expects a refusal, so a provider that answers IClassFactory counts as a
  // failure.
  const Face faces[] = {{"IUnknown", IID_IUnknown, true},
                        {"IVoskProvider", kIVoskProvider, true},
                        {"IVssHardwareSnapshotProvider", IID_IVssHardwareSnapshotProvider, true},
                        {"IVssProviderCreateSnapshotSet", IID_IVssProviderCreateSnapshotSet, true},
                        {"IVssProviderNotifications", IID_IVssProviderNotifications, true},
                        {"IClassFactory", IID_IClassFactory, false}};
  int failures = 0;
  for (const Face& face : faces) {
    IUnknown* answer = nullptr;
    hr = provider->QueryInterface(face.iid, reinterpret_cast<void**>(&answer));
    // A check passes when success matches the expectation: IClassFactory answering E_NOINTERFACE
    // gives false == false, so ok.
    const bool ok = SUCCEEDED(hr) == face.answered;
    std::printf("%s: 0x%08lx %s\n", face.name, static_cast<unsigned long>(hr), ok ? "ok" : "WRONG");
    // Each granted interface is released at once, since all must go before the apartment does.
    if (answer != nullptr) answer->Release();
    if (!ok) ++failures;
  }
  // Released here, before the apartment's destructor runs at return.
  provider->Release();
  return failures == 0 ? 0 : 1;
}
