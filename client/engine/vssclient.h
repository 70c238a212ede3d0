// VssClient: the client's requestor over one VSS backup-components object.
// Every command makes a fresh engine, initialises it with the context the
// command needs, runs one or two operations and destroys it.
//
// Operations answer whether they worked. A failed VSS or COM call has been
// traced and shown (check.h) by the time false comes back; nothing done
// before it is undone. A failed Win32 call or GUID text raises
// HResultError out of the operation. Every operation but Initialize
// requires that Initialize answered true on the same object.
//
// Shadow copies reach the caller through the engine front's notice
// (engine_front.h).
//
// Threading: one engine is used by one thread. The engine never initialises
// COM; its caller's thread must be in the multithreaded apartment.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/com_ptr.h"
#include "client/engine/selection.h"
#include "client/engine/vss_records.h"
#include "client/engine/writer.h"
#include "vosk_platform.h"

namespace vosk::client {

// A provider as a listing shows it.
struct ProviderSummary {
  VSS_ID id;
  std::wstring name;
  std::wstring version;
  VSS_PROVIDER_TYPE type;
};

// A writer that failed, and the failure it gave.
struct FailedWriter {
  std::wstring name;
  HRESULT failure;
};

class VssClient {
 public:
  VssClient() = default;
  // Releases the backup-components object before anything else goes; makes
  // no other VSS call (an unfinished set is VSS's affair).
  ~VssClient();
  VssClient(const VssClient&) = delete;
  VssClient& operator=(const VssClient&) = delete;

  // Creates the backup-components object, initialises it for backup with
  // `xmlDoc` (none when empty), sets the context (0 is VSS's default and is
  // not set) and the backup state.
  [[nodiscard]] bool Initialize(DWORD dwContext, const std::wstring& xmlDoc = std::wstring());

  // Waits without a time limit for `pAsync` to end; true when it ended with
  // a success code.
  [[nodiscard]] bool WaitAndCheckForAsyncOperation(IVssAsync* pAsync);

  static std::wstring GetStringFromWriterStatus(VSS_WRITER_STATE eWriterStatus);

  // Hands on every shadow copy of the system (GUID_NULL), or those of one
  // set; true when the listing ran to its end.
  [[nodiscard]] bool QuerySnapshotSet(VSS_ID snapshotSetID);

  // Hands on one shadow copy's current properties.
  [[nodiscard]] bool GetSnapshotProperties(VSS_ID snapshotID);

  // The provider with `providerId`; false, without a box, when there is
  // none (GUID_NULL included).
  [[nodiscard]] bool GetProviderProperties(VSS_ID providerId, ProviderProperties& prop);

  // Every registered provider, for a front that lists them.
  [[nodiscard]] bool QueryProviders(std::vector<ProviderSummary>& providers);

  [[nodiscard]] bool DeleteSnapshot(VSS_ID snapshotID);

  // Exposes the shadow copy at a free drive letter ("X:") or under an empty
  // directory; checks both itself first and refuses, with a line and an
  // error box, what VSS would refuse or what would hide files.
  [[nodiscard]] bool ExposeSnapshotLocally(VSS_ID snapshotID, const std::wstring& path);

  // Makes one shadow copy set of `volumeList` (unique volume names): with
  // writers (unless the context says none) their metadata, the selection of
  // their components and the preparation; then the commit, the document
  // saved to `outputXmlFile` when one is named, and the notice of each new
  // shadow copy in the order the volumes were added. Nothing is undone on
  // failure. The VReplica variant differs only in its trace; the array
  // learns of the replication from the context.
  [[nodiscard]] bool CreateSnapshotSet(const std::vector<std::wstring>& volumeList,
                                       const std::wstring& outputXmlFile,
                                       const std::vector<std::wstring>& excludedWriterList,
                                       const std::vector<std::wstring>& includedWriterList);
  [[nodiscard]] bool CreateVReplicaSet(const std::vector<std::wstring>& volumeList,
                                       const std::wstring& outputXmlFile,
                                       const std::vector<std::wstring>& excludedWriterList,
                                       const std::vector<std::wstring>& includedWriterList);

  // The steps of a creation.
  [[nodiscard]] bool AddToSnapshotSet(const std::vector<std::wstring>& volumeList);
  [[nodiscard]] bool PrepareForBackup();
  [[nodiscard]] bool DoSnapshotSet();
  [[nodiscard]] bool DoVReplicaSet();
  [[nodiscard]] bool SaveBackupComponentsDocument(const std::wstring& fileName);

  // After a creation with writers: marks the included components that ask
  // for it as backed up, then completes the backup.
  [[nodiscard]] bool BackupComplete();
  [[nodiscard]] bool SetBackupSucceeded();

  DWORD context() const { return m_context; }
  // The provider AddToSnapshotSet names for every volume: GUID_NULL, VSS's
  // choice, unless a front that lets an operator choose names one.
  void NameProvider(const VSS_ID& providerId) { m_providerId = providerId; }
  VSS_ID latestSnapshotSetID() const { return m_latestSnapshotSetID; }
  const std::vector<VSS_ID>& latestSnapshotIdList() const { return m_latestSnapshotIdList; }

  // Asks every writer for its metadata and keeps it in `writers()`, in the
  // order VSS lists them. False when gathering could not start, finish or
  // be read; the writers read before stay.
  [[nodiscard]] bool GatherWriterMetadata();
  // The reading part of GatherWriterMetadata, once VSS has gathered.
  [[nodiscard]] bool InitializeWriterMetadata();

  // Asks every writer for its current state, for GetWriterStatus.
  [[nodiscard]] bool GatherWriterStatus();

  // Decides which components take part in the backup and adds them to it:
  // excludes the components the caller excluded by name, those with files
  // outside `shadowSourceVolumes` (unique volume names), every ancestor of
  // an excluded component and every writer left with nothing to include;
  // then adds the highest eligible components of each writer. Entries of
  // both lists name a writer (by its name, class id or instance id text)
  // or a component (one of those, a colon and the component's full path),
  // matched without regard to the case of A to Z. Raises HResultError with
  // E_INVALIDARG, before anything is added, when an entry of the inclusion
  // list cannot be backed up. A failed AddComponent ends the adding, after
  // its report; what was added stays.
  void SelectComponentsForBackup(const std::vector<std::wstring>& shadowSourceVolumes,
                                 const std::vector<std::wstring>& excludedWriterAndComponentList,
                                 const std::vector<std::wstring>& includedWriterAndComponentList);

  // False, with the failed writer's state in the trace and no box, when a
  // writer taking part in the backup (one the selection did not exclude)
  // is in a failed state.
  [[nodiscard]] bool CheckSelectedWriterStatus();

  // The writers whose current state is failed at identify: they gave no
  // metadata, so no selection knows of them and a backup goes on without
  // them.
  [[nodiscard]] bool WritersFailedAtIdentify(std::vector<FailedWriter>& writers);

  const std::vector<VssWriter>& writers() const { return m_writers; }

  // The backup-components object, for tests that drive the backup's later
  // steps themselves.
  IVssBackupComponents* backupComponents() const { return m_pVssObject.get(); }

 private:
  using Commit = bool (VssClient::*)();
  bool CreateSet(const std::vector<std::wstring>& volumeList, const std::wstring& outputXmlFile,
                 const std::vector<std::wstring>& excludedWriterList,
                 const std::vector<std::wstring>& includedWriterList, Commit commit);
  bool CommitSet(const wchar_t* firstLine);
  bool ListCreatedShadowCopies();

  // Writes one pass's lines inside its traced operation; ends the
  // selection with `refusal` after them when there is one.
  bool WriteSelectionPass(const SelectionPass& pass, const std::optional<std::wstring>& refusal);
  // Writes the selection's lines of one pass and adds the components its
  // lines add; false when an AddComponent failed, which ends the writing.
  bool WriteSelectionLines(const std::vector<SelectionLine>& lines);

  DWORD m_context = 0;
  ComPtr<IVssBackupComponents> m_pVssObject;
  std::vector<VSS_ID> m_latestSnapshotIdList;
  VSS_ID m_latestSnapshotSetID = GUID_NULL;
  VSS_ID m_providerId = GUID_NULL;
  // The writers of the current creation, with the selection's flags.
  std::vector<VssWriter> m_writers;
};

// A creation time (UTC file time) in local time: the short date, one space,
// the default time form, in the thread's locale.
std::wstring FileTimeToLocalString(VSS_TIMESTAMP timestamp);

}  // namespace vosk::client
