// Apartments and process security. The stand-in serves in-process servers
// only, so an apartment is a per-thread count of CoInitializeEx calls and its
// model; the model is checked as Windows checks it, and nothing is marshalled.
// While some thread has joined the multithreaded apartment, a thread that
// joined none is in it too (the implicit apartment), as on Windows.
#include "com/apartment.h"

#include <atomic>

#include "vosk_platform.h"

namespace vosk::com {
namespace {

thread_local int init_count = 0;
thread_local DWORD thread_model = 0;
std::atomic<bool> security_set{false};
std::atomic<int> multithreaded_members{0};  // threads that joined it explicitly

}  // namespace

bool IsThreadInitialized() { return init_count > 0 || multithreaded_members > 0; }

void ForgetProcessSecurity() { security_set = false; }

}  // namespace vosk::com

using vosk::com::init_count;
using vosk::com::multithreaded_members;
using vosk::com::thread_model;

extern "C" {

HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) {
  if (pvReserved != nullptr) return E_INVALIDARG;
  const DWORD model = dwCoInit & COINIT_APARTMENTTHREADED;
  if (init_count > 0 && model != thread_model) return RPC_E_CHANGED_MODE;
  thread_model = model;
  if (++init_count > 1) return S_FALSE;
  if (model == COINIT_MULTITHREADED) ++multithreaded_members;
  return S_OK;
}

void CoUninitialize() {
  if (init_count == 0) return;
  if (--init_count == 0 && thread_model == COINIT_MULTITHREADED) --multithreaded_members;
}

HRESULT CoInitializeSecurity(void*, LONG cAuthSvc, void* asAuthSvc, void*, DWORD dwAuthnLevel,
                             DWORD dwImpLevel, void*, DWORD, void*) {
  if (!vosk::com::IsThreadInitialized()) return CO_E_NOTINITIALIZED;
  if (dwAuthnLevel > RPC_C_AUTHN_LEVEL_PKT_PRIVACY || dwImpLevel > RPC_C_IMP_LEVEL_DELEGATE ||
      cAuthSvc < -1 || (cAuthSvc > 0 && asAuthSvc == nullptr)) {
    return E_INVALIDARG;
  }
  return vosk::com::security_set.exchange(true) ? RPC_E_TOO_LATE : S_OK;
}

}  // extern "C"
