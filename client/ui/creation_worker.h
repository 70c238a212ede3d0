// The creation workers: each makes one shadow copy set of one volume on a
// thread of its own (an ordinary set, or a VReplica task), then posts
// WM_CREATE_FINISHED with its argument back to the main dialog, whatever
// the outcome. The engine reports every failure itself; the new shadow
// copies reach the dialog by the engine's WM_SNAPSHOT_PROPERTIES.
//
// Threading: a worker reads only its argument, which the dialog thread made
// and which the message carries back there to be freed.
#pragma once

#include <memory>
#include <string>

#include "ui/application.h"
#include "vosk_platform.h"

namespace vosk::client {

class CVVSSClientDlg;

struct CreateThreadArg {
  CVVSSClientDlg& dialog;
  std::wstring volumeName;
  // Taken from the dialog when the worker starts, and where the worker
  // posts its end: it touches nothing of the dialog, which may be gone
  // before the worker ends.
  DWORD context;
  ui::Application& application;
};

// The context of a creation from the dialog's two creation settings.
DWORD CreationContext(bool persistent, bool withWriters);

unsigned CreateSnapThreadFunc(CreateThreadArg* arg);
// The same with VSS_VOLSNAP_ATTR_PLEX added to the context, which tells
// the provider that a VReplica task is asked for.
unsigned CreateVRiThreadFunc(CreateThreadArg* arg);

// Starts `worker` on a new thread with `arg`, which it owns from then on.
// Raises std::system_error when no thread can be made; `arg` is freed then.
void StartWorker(unsigned (*worker)(CreateThreadArg*), std::unique_ptr<CreateThreadArg> arg);

}  // namespace vosk::client
