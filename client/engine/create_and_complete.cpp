/*
 * Runs one creation: it starts the engine, names the provider, makes the set by the context's
 * kind, then completes the backup when writers are involved, calling the front's steps at each
 * point.
 */
#include "client/engine/create_and_complete.h"

namespace vosk::client {

bool CreateAndComplete(VssClient& client, const SetRequest& request, CreationSteps& steps) {
  if (!client.Initialize(request.context)) return false;
  client.NameProvider(request.provider);
  const auto create = (request.context & VSS_VOLSNAP_ATTR_PLEX) != 0
                          ? &VssClient::CreateVReplicaSet
                          : &VssClient::CreateSnapshotSet;
  if (!(client.*create)(request.volumes, L"", request.excluded, request.included)) {
    steps.OnNotCreated(client);
    return false;
  }
  steps.OnCreated(client);
  if ((request.context & VSS_VOLSNAP_ATTR_NO_WRITERS) == 0) {
    steps.BeforeBackupComplete(client);
    // A failed completion tells the steps only; the answer stays true.
    if (!client.BackupComplete()) steps.OnNotCompleted(client);
  }
  return true;
}

}  // namespace vosk::client
