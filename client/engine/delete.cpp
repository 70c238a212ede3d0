// Deleting one shadow copy.
#include "client/engine/check.h"
#include "client/engine/guid_helpers.h"
#include "client/engine/trace.h"
#include "client/engine/vssclient.h"

namespace vosk::client {

bool VssClient::DeleteSnapshot(VSS_ID snapshotID) {
  VOSK_SCOPE_TRACE(L"VssClient::DeleteSnapshot");

  ScopeTrace::Print(L"- Deleting shadow copy " WSTR_GUID_FMT L" ...", GUID_PRINTF_ARG(snapshotID));

  LONG lSnapshots = 0;
  VSS_ID idNonDeleted = GUID_NULL;
  // Called without a guard so that the id left undeleted can be traced before the failure is
  // reported.
  const HRESULT hr = m_pVssObject->DeleteSnapshots(snapshotID, VSS_OBJECT_SNAPSHOT, FALSE,
                                                   &lSnapshots, &idNonDeleted);
  if (SUCCEEDED(hr)) return true;

  ScopeTrace::Print(L"Error while deleting shadow copies...");
  ScopeTrace::Print(L"- Last shadow copy that could not be deleted: " WSTR_GUID_FMT,
                    GUID_PRINTF_ARG(idNonDeleted));
  // Reached only with a failed hr, so this traces and reports it, shows the box, and answers
  // false.
  return CheckComResult(
      L"L\"m_pVssObject->DeleteSnapshots(snapshotID, VSS_OBJECT_SNAPSHOT,FALSE,&lSnapshots,"
      L"&idNonDeleted)\"",
      hr);
}

}  // namespace vosk::client
