// Provokes a veto of the registered provider: CommitSnapshots for a set it
// never prepared, which it refuses with VSS_E_PROVIDER_VETO and reports to
// the Application event log. Prints the answer; exits 0 when it is the
// veto, 1 when it is not, 2 when the provider could not be reached. Run
// under Wine by scripts/wine-smoke, which reads Wine's record of the event
// log calls.
#include <cstdio>

#include "base/com_ptr.h"
#include "tools/wine-smoke/provider_session.h"
#include "vosk_platform.h"

int main() {
  const ProviderApartment apartment;
  if (FAILED(apartment.result())) return 2;
  vosk::ComPtr<IVssProviderCreateSnapshotSet> set;
  const HRESULT created = CoCreateInstance(kProviderClass, nullptr, CLSCTX_INPROC_SERVER,
                                           IID_IVssProviderCreateSnapshotSet, set.put_void());
  if (FAILED(created)) {
    std::printf("CoCreateInstance: 0x%08lx\n", static_cast<unsigned long>(created));
    return 2;
  }
  const VSS_ID unprepared = {0x5e7, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
  const HRESULT answer = set->CommitSnapshots(unprepared);
  std::printf("CommitSnapshots of an unprepared set: 0x%08lx\n",
              static_cast<unsigned long>(answer));
  return answer == VSS_E_PROVIDER_VETO ? 0 : 1;
}
