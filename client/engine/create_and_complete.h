// The creation both fronts run: one shadow copy set made by one engine
// and, for a backup with writers, the backup completed. The dialog's
// creation workers and vvss create call it; what a front does beyond it
// (vvss shows the set, saves its document and warns of writers) it does
// in its CreationSteps, which the creation calls at fixed points.
//
// Threading: the thread that owns the engine; the steps run on it.
#pragma once

#include <string>
#include <vector>

#include "client/engine/vssclient.h"
#include "vosk_platform.h"

namespace vosk::client {

// A front's part of a creation. Each step is told the engine, which holds
// the set and its writers as the creation left them; by default a step
// does nothing.
class CreationSteps {
 public:
  virtual ~CreationSteps() = default;
  // The set was not made; the engine has reported why.
  virtual void OnNotCreated(VssClient& /*client*/) {}
  // The set was made and its shadow copies handed on; the backup is
  // completed after this step whatever the front's own work on the set
  // did.
  virtual void OnCreated(VssClient& /*client*/) {}
  // Before the writers are told that the backup is complete.
  virtual void BeforeBackupComplete(VssClient& /*client*/) {}
  // The backup could not be completed; the engine has reported why.
  virtual void OnNotCompleted(VssClient& /*client*/) {}
};

struct SetRequest {
  // VSS_VOLSNAP_ATTR_PLEX in it asks the provider for a VReplica task.
  DWORD context = 0;
  std::vector<std::wstring> volumes;  // unique volume names
  std::vector<std::wstring> excluded;
  std::vector<std::wstring> included;
  VSS_ID provider = GUID_NULL;  // GUID_NULL: VSS chooses for each volume
};

// Initialises `client` with the request's context, makes the set (a
// VReplica task when the context says so) without saving its document,
// then, unless the context says no writers, completes the backup. True
// when the set was made, whatever came after; false when it was not, the
// engine's start included (no step is told of a start that failed).
// What the engine raises goes out.
bool CreateAndComplete(VssClient& client, const SetRequest& request, CreationSteps& steps);

}  // namespace vosk::client
