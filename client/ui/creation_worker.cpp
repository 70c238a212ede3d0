#include "client/ui/creation_worker.h"

#include <thread>

#include "client/engine/create_and_complete.h"
#include "client/engine/hresult_error.h"
#include "client/engine/trace.h"
#include "client/engine/volume_helpers.h"
#include "client/engine/vssclient.h"
#include "client/ui/dialog_messages.h"
#include "client/ui/raised_error.h"

namespace vosk::client {
namespace {

// Both workers write the same lines but for their scope's name.
unsigned RunCreation(CreateThreadArg* arg, const wchar_t* scope, bool vreplica) {
  VOSK_SCOPE_TRACE(scope);
  ScopeTrace::Print(L"CreateSnapThreadFunc Start...\n");
  VssClient client;
  // Whatever fails, the volume must come back from creating.
  (void)RunShowingFailures(arg->application, [&] {
    ScopeTrace::Print(L"  Attempting to create a shadow copy set... (volume %ls)",
                      GetDisplayNameForVolume(arg->volumeName).c_str());
    // The engine has reported whatever failed; the dialog shows the set
    // by the engine's notices.
    CreationSteps steps;
    (void)CreateAndComplete(
        client, {arg->context | (vreplica ? VSS_VOLSNAP_ATTR_PLEX : 0), {arg->volumeName}, {}, {}},
        steps);
  });
  ScopeTrace::Print(L"CreateSnapThreadFunc Stop\n");
  arg->application.PostMessageToDialog(WM_CREATE_FINISHED, 0, reinterpret_cast<LPARAM>(arg));
  return 0;
}

}  // namespace

DWORD CreationContext(bool persistent, bool withWriters) {
  if (persistent) return withWriters ? VSS_CTX_APP_ROLLBACK : VSS_CTX_NAS_ROLLBACK;
  return withWriters ? VSS_CTX_BACKUP : VSS_CTX_FILE_SHARE_BACKUP;
}

unsigned CreateSnapThreadFunc(CreateThreadArg* arg) {
  return RunCreation(arg, L"CreateSnapThreadFunc", false);
}

unsigned CreateVRiThreadFunc(CreateThreadArg* arg) {
  return RunCreation(arg, L"CreateVRiThreadFunc", true);
}

void StartWorker(unsigned (*worker)(CreateThreadArg*), std::unique_ptr<CreateThreadArg> arg) {
  std::thread(worker, arg.get()).detach();
  (void)arg.release();  // the worker's now, until its message brings it back
}

}  // namespace vosk::client
