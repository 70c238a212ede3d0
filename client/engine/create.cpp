// Making one shadow copy set, and completing the backup afterwards.
#include "base/com_ptr.h"
#include "base/owned_bstr.h"
#include "client/engine/check.h"
#include "client/engine/engine_front.h"
#include "client/engine/file_helpers.h"
#include "client/engine/guid_helpers.h"
#include "client/engine/trace.h"
#include "client/engine/volume_helpers.h"
#include "client/engine/vssclient.h"

namespace vosk::client {

// The only difference from CreateVReplicaSet is the commit member handed to CreateSet.
bool VssClient::CreateSnapshotSet(const std::vector<std::wstring>& volumeList,
                                  const std::wstring& outputXmlFile,
                                  const std::vector<std::wstring>& excludedWriterList,
                                  const std::vector<std::wstring>& includedWriterList) {
  VOSK_SCOPE_TRACE(L"VssClient::CreateSnapshotSet");
  return CreateSet(volumeList, outputXmlFile, excludedWriterList, includedWriterList,
                   &VssClient::DoSnapshotSet);
}

bool VssClient::CreateVReplicaSet(const std::vector<std::wstring>& volumeList,
                                  const std::wstring& outputXmlFile,
                                  const std::vector<std::wstring>& excludedWriterList,
                                  const std::vector<std::wstring>& includedWriterList) {
  VOSK_SCOPE_TRACE(L"VssClient::CreateVReplicaSet");
  return CreateSet(volumeList, outputXmlFile, excludedWriterList, includedWriterList,
                   &VssClient::DoVReplicaSet);
}

// The steps run in a fixed order, and the first false ends the operation without undoing the
// earlier steps: writer metadata and component selection, StartSnapshotSet, the volumes,
// PrepareForBackup, the commit, the optional XML save, then the listing.
bool VssClient::CreateSet(const std::vector<std::wstring>& volumeList,
                          const std::wstring& outputXmlFile,
                          const std::vector<std::wstring>& excludedWriterList,
                          const std::vector<std::wstring>& includedWriterList, Commit commit) {
  // For example, a context with the VSS_VOLSNAP_ATTR_NO_WRITERS bit gives false, which skips
  // gathering, selection and PrepareForBackup.
  const bool withWriters = (m_context & VSS_VOLSNAP_ATTR_NO_WRITERS) == 0;
  if (withWriters) {
    if (!GatherWriterMetadata()) return false;
    SelectComponentsForBackup(volumeList, excludedWriterList, includedWriterList);
  }

  // StartSnapshotSet fills m_latestSnapshotSetID, which the next line prints.
  if (!CheckCom(L"\"m_pVssObject->StartSnapshotSet(&m_latestSnapshotSetID)\"",
                [&] { return m_pVssObject->StartSnapshotSet(&m_latestSnapshotSetID); })) {
    return false;
  }
  ScopeTrace::Print(L"Creating shadow set " WSTR_GUID_FMT L" ...",
                    GUID_PRINTF_ARG(m_latestSnapshotSetID));

  if (!AddToSnapshotSet(volumeList)) return false;
  if (withWriters && !PrepareForBackup()) return false;
  // commit is DoSnapshotSet or DoVReplicaSet, called through the member pointer on this engine.
  if (!(this->*commit)()) return false;
  // An empty file name means no document is saved.
  if (!outputXmlFile.empty() && !SaveBackupComponentsDocument(outputXmlFile)) return false;
  // A transportable set is for another machine; there is nothing to list here.
  if ((m_context & VSS_VOLSNAP_ATTR_TRANSPORTABLE) != 0) return true;
  // Reached only for a set that is not transportable.
  return ListCreatedShadowCopies();
}

// Hands each id of m_latestSnapshotIdList to the front in order. The first property query that
// fails ends the listing, after the earlier shadow copies have already been handed on.
bool VssClient::ListCreatedShadowCopies() {
  ScopeTrace::Print(L"\nList of created shadow copies: \n");
  for (const VSS_ID& id : m_latestSnapshotIdList) {
    SnapshotProperties Snap;
    if (!CheckCom(L"\"m_pVssObject->GetSnapshotProperties(m_latestSnapshotIdList[i], &Snap)\"",
                  [&] { return m_pVssObject->GetSnapshotProperties(id, Snap.out()); })) {
      return false;
    }
    // Snap owns the properties; the front may use them only during this call.
    CurrentEngineFront().OnSnapshotProperties(Snap.get());
  }
  return true;
}

bool VssClient::AddToSnapshotSet(const std::vector<std::wstring>& volumeList) {
  VOSK_SCOPE_TRACE(L"VssClient::AddToSnapshotSet");

  for (const std::wstring& volume : volumeList) {
    ScopeTrace::Print(L"- Adding volume %ls [%ls] to the shadow set...", volume.c_str(),
                      GetDisplayNameForVolume(volume).c_str());
    // A copy is made because the VSS call takes a writable string pointer, which name.data()
    // gives.
    std::wstring name = volume;
    VSS_ID SnapshotID = GUID_NULL;
    // named only chooses which call text the trace shows; m_providerId is passed either way, and
    // GUID_NULL there lets VSS choose.
    const bool named = m_providerId != GUID_NULL;
    if (!CheckCom(named ? L"\"m_pVssObject->AddToSnapshotSet((LPWSTR)volume.c_str(), m_providerId, "
                          L"&SnapshotID)\""
                        : L"\"m_pVssObject->AddToSnapshotSet((LPWSTR)volume.c_str(), GUID_NULL, "
                          L"&SnapshotID)\"",
                  [&] {
                    return m_pVssObject->AddToSnapshotSet(name.data(), m_providerId, &SnapshotID);
                  })) {
      return false;
    }
    ScopeTrace::Print(L"- Get shadow Id " WSTR_GUID_FMT L" ...", GUID_PRINTF_ARG(SnapshotID));
    // The id is recorded only after the volume was added, so a failure leaves the list holding
    // only the volumes already in the set.
    m_latestSnapshotIdList.push_back(SnapshotID);
  }
  return true;
}

bool VssClient::PrepareForBackup() {
  VOSK_SCOPE_TRACE(L"VssClient::PrepareForBackup");

  ScopeTrace::Print(L"Preparing for backup ... ");
  ComPtr<IVssAsync> pAsync;
  // Because of short-circuiting, the wait runs only if the call succeeded, and the writer status
  // is checked only after the wait succeeded.
  return CheckCom(L"\"m_pVssObject->PrepareForBackup(&pAsync)\"",
                  [&] { return m_pVssObject->PrepareForBackup(pAsync.put()); }) &&
         WaitAndCheckForAsyncOperation(pAsync.get()) && CheckSelectedWriterStatus();
}

bool VssClient::DoSnapshotSet() {
  VOSK_SCOPE_TRACE(L"VssClient::DoSnapshotSet");
  return CommitSet(L"Creating the shadow with pAsync parameter (DoSnapshotSet) ... ");
}

bool VssClient::DoVReplicaSet() {
  VOSK_SCOPE_TRACE(L"VssClient::DoVReplicaSet");
  return CommitSet(L"Creating the VReplica shadow with pAsync parameter (DoVReplicaSet) ... ");
}

// Shared by both commit paths; only the first trace line differs.
bool VssClient::CommitSet(const wchar_t* firstLine) {
  ScopeTrace::Print(L"%ls", firstLine);
  ComPtr<IVssAsync> pAsync;
  if (!CheckCom(L"\"m_pVssObject->DoSnapshotSet(&pAsync)\"",
                [&] { return m_pVssObject->DoSnapshotSet(pAsync.put()); }) ||
      !WaitAndCheckForAsyncOperation(pAsync.get()) || !CheckSelectedWriterStatus()) {
    return false;
  }
  ScopeTrace::Print(L"Shadow copy set succesfully created.");
  return true;
}

bool VssClient::SaveBackupComponentsDocument(const std::wstring& fileName) {
  VOSK_SCOPE_TRACE(L"VssClient::SaveBackupComponentsDocument");

  ScopeTrace::Print(L"Saving the backup components document ... ");
  OwnedBstr bstrXML;
  if (!CheckCom(L"\"m_pVssObject->SaveAsXML(&bstrXML)\"",
                [&] { return m_pVssObject->SaveAsXML(bstrXML.out()); })) {
    return false;
  }
  // The XML is written only after SaveAsXML succeeded.
  WriteFile(fileName, bstrXML.str());
  return true;
}

bool VssClient::BackupComplete() {
  VOSK_SCOPE_TRACE(L"VssClient::BackupComplete");

  ScopeTrace::Print(L"- Mark all writers as succesfully backed up... ");
  // A component left unmarked is the writer's loss, not the backup's: the
  // backup is completed all the same.
  (void)SetBackupSucceeded();

  // This runs whatever SetBackupSucceeded answered.
  ScopeTrace::Print(L"Completing the backup (BackupComplete) ... ");
  ComPtr<IVssAsync> pAsync;
  return CheckCom(L"\"m_pVssObject->BackupComplete(&pAsync)\"",
                  [&] { return m_pVssObject->BackupComplete(pAsync.put()); }) &&
         WaitAndCheckForAsyncOperation(pAsync.get()) && CheckSelectedWriterStatus();
}

// Marks only the components that are explicitly included and ask to be notified. The first call
// that fails returns false and leaves the later components unmarked.
bool VssClient::SetBackupSucceeded() {
  VOSK_SCOPE_TRACE(L"VssClient::SetBackupSucceeded");

  for (const VssWriter& writer : m_writers) {
    for (const VssComponent& component : writer.components) {
      if (!component.isExplicitlyIncluded || !component.notifyOnBackupComplete) continue;
      const bool succeeded = true;
      if (!CheckCom(L"\"m_pVssObject->SetBackupSucceeded( WString2Guid(writer.instanceId), "
                    L"WString2Guid(writer.id), component.type, component.logicalPath.c_str(), "
                    L"component.name.c_str(), succeeded)\"",
                    [&] {
                      // The stored component type is cast back to VSS_COMPONENT_TYPE, and the
                      // writer ids are turned back from text into GUIDs.
                      return m_pVssObject->SetBackupSucceeded(
                          WString2Guid(writer.instanceId), WString2Guid(writer.id),
                          static_cast<VSS_COMPONENT_TYPE>(component.type),
                          component.logicalPath.c_str(), component.name.c_str(), succeeded);
                    })) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace vosk::client
