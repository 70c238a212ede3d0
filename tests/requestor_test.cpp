// The requestor side of the stand-in VSS service, through the interfaces
// exactly as a requestor calls them: CreateVssBackupComponents, the backup
// components, IVssAsync and IVssEnumObject, over the VoskVss provider loaded
// through COM, the emulated array and the host's volumes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "base/utf16.h"
#include "requestor_world.h"
#include "testing/lock_held_elsewhere.h"
#include "vss/catalogue.h"
#include "vss/vss_service.h"
#include "vss/writer_definitions.h"

namespace vosk::vss {
namespace {

// Adds nothing to RequestorWorldTest, so each test below starts from the fixture's SetUp. That
// gives a fresh state root, the array's two LUNs mounted as C: and D:, the local disk, and the
// provider registered.
class RequestorTest : public RequestorWorldTest {};

TEST_F(RequestorTest, ABackupMakesAShadowCopyWithTruthfulProperties) {
  auto backup = Initialized(VSS_CTX_APP_ROLLBACK);
  IVssAsync* async = nullptr;
  ASSERT_EQ(Finish(backup->GatherWriterMetadata(&async), &async), VSS_S_ASYNC_FINISHED);
  // Seeded with a nonzero value so that the zero expected below proves the call wrote the count.
  // No writer is defined in this test.
  UINT writers = 99;
  EXPECT_EQ(backup->GetWriterMetadataCount(&writers), S_OK);
  EXPECT_EQ(writers, 0u);
  // With prepare set, MakeSet first checks that DoSnapshotSet is refused and then runs
  // PrepareForBackup. Both are required here because GatherWriterMetadata has already run.
  const std::vector<VSS_ID> ids = MakeSet(backup.get(), {L"C:\\"}, true);
  ASSERT_EQ(ids.size(), 1u);

  VSS_SNAPSHOT_PROP prop{};
  ASSERT_EQ(backup->GetSnapshotProperties(ids[0], &prop), S_OK);
  EXPECT_TRUE(IsEqualGUID(prop.m_SnapshotId, ids[0]));
  EXPECT_EQ(prop.m_lSnapshotsCount, 1);
  // SetUp mounted C: on disk 0's volume, so the original volume is reported by its volume name
  // rather than as "C:\\".
  EXPECT_EQ(std::wstring(prop.m_pwszOriginalVolumeName), VolumeOfDisk(0));
  EXPECT_TRUE(std::wstring(prop.m_pwszSnapshotDeviceObject)
                  .starts_with(L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolumeShadowCopy"));
  EXPECT_NE(prop.m_pwszOriginatingMachine, nullptr);
  EXPECT_EQ(prop.m_pwszExposedName, nullptr);
  // The attributes are the context's bits ORed with the hardware-assisted bit. The copy comes from
  // the emulated array through the provider.
  EXPECT_EQ(prop.m_lSnapshotAttributes,
            LONG{VSS_CTX_APP_ROLLBACK} | LONG{VSS_VOLSNAP_ATTR_HARDWARE_ASSISTED});
  EXPECT_EQ(prop.m_eStatus, VSS_SS_CREATED);
  EXPECT_GT(prop.m_tsCreationTimestamp, 0);
  VssFreeSnapshotProperties(&prop);

  ComPtr<IVssEnumObject> listing;
  ASSERT_EQ(backup->Query(GUID_NULL, VSS_OBJECT_NONE, VSS_OBJECT_SNAPSHOT,
                          reinterpret_cast<IVssEnumObject**>(listing.put_void())),
            S_OK);
  VSS_OBJECT_PROP object{};
  ULONG fetched = 0;
  ASSERT_EQ(listing->Next(1, &object, &fetched), S_OK);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(object.Type, VSS_OBJECT_SNAPSHOT);
  EXPECT_TRUE(IsEqualGUID(object.Obj.Snap.m_SnapshotId, ids[0]));
  // The snapshot member of the object union holds its own strings, which must be freed like a
  // property block.
  VssFreeSnapshotProperties(&object.Obj.Snap);
  // A second Next that answers S_FALSE with nothing fetched shows the enumerator held exactly the
  // one copy.
  EXPECT_EQ(listing->Next(1, &object, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);

  ASSERT_EQ(Finish(backup->BackupComplete(&async), &async), VSS_S_ASYNC_FINISHED);
  backup.reset();  // a persistent shadow copy outlives its maker
  // VSS_CTX_APP_ROLLBACK makes a persistent copy, so the catalogue keeps it. Compare the
  // auto-release test, where the same release empties the catalogue.
  EXPECT_EQ(ReadCatalogue()->size(), 1u);
}

// A writer with one component whose files lie on C:.
WriterDefinition ReportsWriter() {
  WriterDefinition writer;
  writer.name = L"Reports Writer";
  // The class and instance ids differ, so the test can tell which one GetWriterMetadata and the
  // status report hand back.
  writer.class_id = {0xA1, 1, 1, {1, 2, 3, 4, 5, 6, 7, 8}};
  writer.instance_id = {0xB2, 2, 2, {8, 7, 6, 5, 4, 3, 2, 1}};
  WriterComponent component;
  component.logical_path = L"Finance";
  component.name = L"Reports";
  component.caption = L"Quarterly reports";
  component.selectable = true;
  // The path goes through %SystemDrive%, which SetUp points at a directory under the state root.
  component.files.push_back({L"%SystemDrive%\\reports", L"*.txt", true, L""});
  writer.components.push_back(component);
  return writer;
}

// The writer's state and failure as GetWriterStatus reports them.
std::pair<VSS_WRITER_STATE, HRESULT> WriterState(IVssBackupComponents* backup) {
  IVssAsync* async = nullptr;
  // GatherWriterStatus must finish before the count and status can be read. The wait is done here
  // directly rather than through Finish.
  EXPECT_EQ(backup->GatherWriterStatus(&async), S_OK);
  EXPECT_EQ(async->Wait(INFINITE), S_OK);
  async->Release();
  UINT count = 0;
  EXPECT_EQ(backup->GetWriterStatusCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  VSS_ID instance{}, writer{};
  BSTR name = nullptr;
  VSS_WRITER_STATE state = VSS_WS_UNKNOWN;
  // Seeded with E_FAIL so that an S_OK result proves the call wrote the writer's failure code.
  HRESULT failure = E_FAIL;
  EXPECT_EQ(backup->GetWriterStatus(0, &instance, &writer, &name, &state, &failure), S_OK);
  EXPECT_EQ(std::wstring(name), L"Reports Writer");
  SysFreeString(name);
  // Pairs with GatherWriterStatus. The helper is called several times on one backup object, each
  // time gathering afresh.
  EXPECT_EQ(backup->FreeWriterStatus(), S_OK);
  return {state, failure};
}

TEST_F(RequestorTest, WritersTakePartInABackupAndOneFailingAtFreezeFailsTheSet) {
  // Registers the writer once for both iterations. Only the second iteration adds a freeze failure
  // for it.
  AddWriters({ReportsWriter()});
  const WriterDefinition defined = ReportsWriter();
  // The healthy run comes first. It deletes its persistent copy at the end, so the failing run's
  // check for an empty catalogue holds.
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "failing at freeze" : "well");
    if (fails) {
      SetWriterFailure(defined.name,
                       WriterFailure{WriterPhase::kFreeze, VSS_E_WRITERERROR_RETRYABLE});
    }
    auto backup = Initialized(VSS_CTX_APP_ROLLBACK);
    IVssAsync* async = nullptr;
    ASSERT_EQ(Finish(backup->GatherWriterMetadata(&async), &async), VSS_S_ASYNC_FINISHED);
    UINT count = 0;
    ASSERT_EQ(backup->GetWriterMetadataCount(&count), S_OK);
    ASSERT_EQ(count, 1u);
    VSS_ID instance{};
    ComPtr<IVssExamineWriterMetadata> metadata;
    ASSERT_EQ(backup->GetWriterMetadata(
                  0, &instance, reinterpret_cast<IVssExamineWriterMetadata**>(metadata.put_void())),
              S_OK);
    EXPECT_TRUE(IsEqualGUID(instance, defined.instance_id));
    // AddComponent matches the logical path and the name against the gathered metadata. An unknown
    // name under a known path is not found.
    EXPECT_EQ(backup->AddComponent(defined.instance_id, defined.class_id, VSS_CT_FILEGROUP,
                                   L"Finance", L"Nothing"),
              VSS_E_OBJECT_NOT_FOUND);
    ASSERT_EQ(backup->AddComponent(defined.instance_id, defined.class_id, VSS_CT_FILEGROUP,
                                   L"Finance", L"Reports"),
              S_OK);
    VSS_ID set_id{}, id{};
    ASSERT_EQ(backup->StartSnapshotSet(&set_id), S_OK);
    // A mutable string is needed because AddToSnapshotSet takes a non-const pointer.
    std::wstring volume = L"C:\\";
    ASSERT_EQ(backup->AddToSnapshotSet(volume.data(), GUID_NULL, &id), S_OK);
    ASSERT_EQ(Finish(backup->PrepareForBackup(&async), &async), VSS_S_ASYNC_FINISHED);
    // The result is kept rather than asserted, because the second iteration expects DoSnapshotSet
    // to fail.
    const HRESULT made = Finish(backup->DoSnapshotSet(&async), &async);
    if (fails) {
      EXPECT_EQ(made, VSS_E_WRITERERROR_RETRYABLE);
      // The failing writer's status records the phase it failed in and its own error, and the
      // set's result carries that same error. No copy reaches the catalogue.
      EXPECT_EQ(WriterState(backup.get()),
                std::make_pair(VSS_WS_FAILED_AT_FREEZE, VSS_E_WRITERERROR_RETRYABLE));
      EXPECT_TRUE(ReadCatalogue()->empty());
      continue;
    }
    ASSERT_EQ(made, VSS_S_ASYNC_FINISHED);
    // After DoSnapshotSet the writer waits for BackupComplete. Only after BackupComplete does it
    // report stable.
    EXPECT_EQ(WriterState(backup.get()), std::make_pair(VSS_WS_WAITING_FOR_BACKUP_COMPLETE, S_OK));
    EXPECT_EQ(backup->SetBackupSucceeded(defined.instance_id, defined.class_id, VSS_CT_FILEGROUP,
                                         L"Finance", L"Reports", true),
              S_OK);
    ASSERT_EQ(Finish(backup->BackupComplete(&async), &async), VSS_S_ASYNC_FINISHED);
    EXPECT_EQ(WriterState(backup.get()), std::make_pair(VSS_WS_STABLE, S_OK));
    LONG deleted = 0;
    VSS_ID not_deleted{};
    // Deletes the persistent copy so that the next iteration starts with an empty catalogue.
    ASSERT_EQ(backup->DeleteSnapshots(id, VSS_OBJECT_SNAPSHOT, FALSE, &deleted, &not_deleted),
              S_OK);
  }
}

TEST_F(RequestorTest, VolumesThatCannotJoinASetAreRefused) {
  auto backup = Initialized(VSS_CTX_APP_ROLLBACK);
  VSS_ID set_id{}, id{};
  ASSERT_EQ(backup->StartSnapshotSet(&set_id), S_OK);
  std::wstring c_volume = VolumeOfDisk(0);
  // Adding C: by its volume name first makes the "C:\\" case below a duplicate of the same volume
  // under another name.
  ASSERT_EQ(backup->AddToSnapshotSet(c_volume.data(), GUID_NULL, &id), S_OK);
  // The local disk's volume would go to the system provider, were it not
  // removable.
  const std::wstring foreign = VolumeOfDisk(2);
  win32::SetDriveType(foreign, win32::DriveType::kRemovable);
  const struct {
    std::wstring volume;
    HRESULT result;
  } cases[] = {
      {L"C:\\", VSS_E_OBJECT_ALREADY_EXISTS},
      {L"Q:\\", VSS_E_OBJECT_NOT_FOUND},
      {L"C:\\not-a-mount-point\\", VSS_E_OBJECT_NOT_FOUND},
      {L"\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\", VSS_E_OBJECT_NOT_FOUND},
      {foreign, VSS_E_VOLUME_NOT_SUPPORTED},
      {L"not a path", E_INVALIDARG},
  };
  // Each case is copied because the table is const and AddToSnapshotSet needs a writable buffer.
  for (auto c : cases) {
    SCOPED_TRACE(ToUtf8(c.volume));
    EXPECT_EQ(backup->AddToSnapshotSet(c.volume.data(), GUID_NULL, &id), c.result);
  }
}

TEST_F(RequestorTest, CallsOutOfOrderAreRefused) {
  ComPtr<IVssBackupComponents> backup;
  ASSERT_EQ(CreateVssBackupComponents(reinterpret_cast<IVssBackupComponents**>(backup.put_void())),
            S_OK);
  VSS_ID id{};
  IVssAsync* async = nullptr;
  ComPtr<IVssEnumObject> listing;
  std::wstring volume = L"C:\\";
  // Before InitializeForBackup, setting the context, starting a set and querying are all refused
  // as bad state.
  EXPECT_EQ(backup->SetContext(VSS_CTX_APP_ROLLBACK), VSS_E_BAD_STATE);
  EXPECT_EQ(backup->StartSnapshotSet(&id), VSS_E_BAD_STATE);
  EXPECT_EQ(backup->Query(GUID_NULL, VSS_OBJECT_NONE, VSS_OBJECT_SNAPSHOT,
                          reinterpret_cast<IVssEnumObject**>(listing.put_void())),
            VSS_E_BAD_STATE);
  ASSERT_EQ(backup->InitializeForBackup(), S_OK);
  EXPECT_EQ(backup->InitializeForBackup(), VSS_E_BAD_STATE);
  // After initialization an unknown context value is refused as an invalid argument rather than
  // bad state.
  EXPECT_EQ(backup->SetContext(0x12345), E_INVALIDARG);
  UINT count = 0;
  // Writer metadata cannot be counted before GatherWriterMetadata. A volume cannot be added, nor a
  // set made or completed, before StartSnapshotSet.
  EXPECT_EQ(backup->GetWriterMetadataCount(&count), VSS_E_BAD_STATE);
  EXPECT_EQ(backup->AddToSnapshotSet(volume.data(), GUID_NULL, &id), VSS_E_BAD_STATE);
  EXPECT_EQ(backup->DoSnapshotSet(&async), VSS_E_BAD_STATE);
  EXPECT_EQ(backup->BackupComplete(&async), VSS_E_BAD_STATE);
  ASSERT_EQ(backup->SetContext(VSS_CTX_ALL), S_OK);
  EXPECT_EQ(backup->StartSnapshotSet(&id), VSS_E_BAD_STATE);             // listing context
  EXPECT_EQ(backup->SetContext(VSS_CTX_APP_ROLLBACK), VSS_E_BAD_STATE);  // once only

  // Assigning a new object releases the first one. Initialized sets the context once, so a set may
  // start.
  backup = Initialized(VSS_CTX_APP_ROLLBACK);
  ASSERT_EQ(backup->StartSnapshotSet(&id), S_OK);
  // A second StartSnapshotSet on the same object while a set is open is refused with the
  // in-progress code, not bad state.
  EXPECT_EQ(backup->StartSnapshotSet(&id), VSS_E_SNAPSHOT_SET_IN_PROGRESS);
  EXPECT_EQ(backup->SetContext(VSS_CTX_BACKUP), VSS_E_BAD_STATE);
  EXPECT_EQ(backup->DoSnapshotSet(&async), VSS_E_BAD_STATE);  // no volume yet
}

TEST_F(RequestorTest, NothingToListIsSFalseWithAnEmptyEnumerator) {
  // VSS_CTX_ALL is the listing context: it can query and delete but not start a set.
  auto backup = Initialized(VSS_CTX_ALL);
  ComPtr<IVssEnumObject> listing;
  // Even with nothing to list, the query hands back an enumerator, and answers S_FALSE instead of
  // S_OK.
  ASSERT_EQ(backup->Query(GUID_NULL, VSS_OBJECT_NONE, VSS_OBJECT_SNAPSHOT,
                          reinterpret_cast<IVssEnumObject**>(listing.put_void())),
            S_FALSE);
  VSS_OBJECT_PROP object{};
  // Seeded with 7, and deleted below with 5, so the zeros expected afterwards prove the calls
  // wrote them.
  ULONG fetched = 7;
  EXPECT_EQ(listing->Next(1, &object, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  LONG deleted = 5;
  VSS_ID missing = {1, 2, 3, {4}}, not_deleted{};
  EXPECT_EQ(backup->DeleteSnapshots(missing, VSS_OBJECT_SNAPSHOT, FALSE, &deleted, &not_deleted),
            VSS_E_OBJECT_NOT_FOUND);
  EXPECT_EQ(deleted, 0);
  // On failure, DeleteSnapshots names the id it could not delete in not_deleted.
  EXPECT_TRUE(IsEqualGUID(not_deleted, missing));

  ComPtr<IVssEnumObject> providers;
  ASSERT_EQ(backup->Query(GUID_NULL, VSS_OBJECT_NONE, VSS_OBJECT_PROVIDER,
                          reinterpret_cast<IVssEnumObject**>(providers.put_void())),
            S_OK);
  // The provider listing holds the system provider first and the hardware provider second. Each
  // entry's name and version strings are freed by the caller.
  for (const VSS_PROVIDER_TYPE type : {VSS_PROV_SYSTEM, VSS_PROV_HARDWARE}) {
    ASSERT_EQ(providers->Next(1, &object, &fetched), S_OK);
    EXPECT_EQ(object.Type, VSS_OBJECT_PROVIDER);
    EXPECT_EQ(object.Obj.Prov.m_eProviderType, type);
    CoTaskMemFree(object.Obj.Prov.m_pwszProviderName);
    CoTaskMemFree(object.Obj.Prov.m_pwszProviderVersion);
  }
}

TEST_F(RequestorTest, AutoReleaseShadowCopiesGoWithTheirMaker) {
  // VSS_CTX_BACKUP makes auto-release copies. Releasing the object removes both the catalogue
  // entry and the array's snapshot.
  auto backup = Initialized(VSS_CTX_BACKUP);
  MakeSet(backup.get(), {L"C:\\"});
  ASSERT_EQ(ReadCatalogue()->size(), 1u);
  backup.reset();
  EXPECT_TRUE(ReadCatalogue()->empty());
  EXPECT_TRUE(emulator::CurrentArrayEmulator().Snapshot().FindArray(kArray)->snapshots.empty());

  // A maker that dies first leaves them to the next object made.
  const pid_t maker = ::fork();
  // The child makes a copy on D: and leaves through _exit, so its components object is never
  // released. Its exit code reports whether the catalogue held the copy.
  if (maker == 0) {
    auto doomed = Initialized(VSS_CTX_FILE_SHARE_BACKUP);
    MakeSet(doomed.get(), {L"D:\\"});
    ::_exit(ReadCatalogue()->size() == 1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(maker, &status, 0), maker);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  // The copy outlives its dead maker until the next components object is created.
  ASSERT_EQ(ReadCatalogue()->size(), 1u);
  // Creating a new object, even in the listing context, removes the copies whose maker has died.
  auto next = Initialized(VSS_CTX_ALL);
  EXPECT_TRUE(ReadCatalogue()->empty());
}

TEST_F(RequestorTest, AnExposedShadowCopyShowsTheOldFilesUntilItIsDeleted) {
  WriteHostFile(L"C:\\report.txt", "before");
  auto backup = Initialized(VSS_CTX_APP_ROLLBACK);
  const std::vector<VSS_ID> ids = MakeSet(backup.get(), {L"C:\\"});
  WriteHostFile(L"C:\\report.txt", "after");
  // The target folder exists and is empty. C:\\full below is given a file so that exposing a copy
  // there is refused.
  ASSERT_EQ(SHCreateDirectoryExW(nullptr, L"C:\\mnt\\copy", nullptr), ERROR_SUCCESS);
  ASSERT_EQ(SHCreateDirectoryExW(nullptr, L"C:\\full", nullptr), ERROR_SUCCESS);
  WriteHostFile(L"C:\\full\\x", "");

  // A separate object in the listing context exposes and deletes copies that another object made.
  auto admin = Initialized(VSS_CTX_ALL);
  const VSS_ID missing = {9, 9, 9, {9}};
  const struct {
    VSS_ID id;
    const wchar_t* target;
    HRESULT result;
  } refused[] = {
      {missing, L"C:\\mnt\\copy\\", VSS_E_OBJECT_NOT_FOUND},
      {ids[0], L"C:", E_INVALIDARG},
      {ids[0], L"C:\\nowhere\\", E_INVALIDARG},
      {ids[0], L"C:\\full\\", E_INVALIDARG},
  };
  VSS_PWSZ exposed = nullptr;
  for (const auto& r : refused) {
    SCOPED_TRACE(ToUtf8(r.target));
    std::wstring target = r.target;
    EXPECT_EQ(admin->ExposeSnapshot(r.id, nullptr, VSS_VOLSNAP_ATTR_EXPOSED_LOCALLY, target.data(),
                                    &exposed),
              r.result);
  }
  std::wstring folder = L"C:\\mnt\\copy\\";
  ASSERT_EQ(admin->ExposeSnapshot(ids[0], nullptr, VSS_VOLSNAP_ATTR_EXPOSED_LOCALLY, folder.data(),
                                  &exposed),
            S_OK);
  EXPECT_EQ(std::wstring(exposed), folder);
  CoTaskMemFree(exposed);
  EXPECT_EQ(ReadHostFile(L"C:\\mnt\\copy\\report.txt"), "before");
  // The exposed copy is read-only: a write is refused with ERROR_WRITE_PROTECT, while the live
  // file keeps "after".
  EXPECT_EQ(CreateFileW(L"C:\\mnt\\copy\\report.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_PROTECT));
  EXPECT_EQ(ReadHostFile(L"C:\\report.txt"), "after");
  // The same copy cannot be exposed a second time while it is already exposed.
  EXPECT_EQ(admin->ExposeSnapshot(ids[0], nullptr, VSS_VOLSNAP_ATTR_EXPOSED_LOCALLY, folder.data(),
                                  &exposed),
            E_INVALIDARG);

  VSS_SNAPSHOT_PROP prop{};
  ASSERT_EQ(admin->GetSnapshotProperties(ids[0], &prop), S_OK);
  // The properties record where the copy is exposed and set the exposed-locally bit.
  EXPECT_EQ(std::wstring(prop.m_pwszExposedName), folder);
  EXPECT_NE(prop.m_lSnapshotAttributes & VSS_VOLSNAP_ATTR_EXPOSED_LOCALLY, 0);
  VssFreeSnapshotProperties(&prop);

  // A second shadow copy, at a free drive letter.
  auto other = Initialized(VSS_CTX_APP_ROLLBACK);
  // This copy is taken after "after" was written, so reading through E: shows the new contents.
  const std::vector<VSS_ID> later = MakeSet(other.get(), {L"C:\\"});
  std::wstring letter = L"E:";
  ASSERT_EQ(admin->ExposeSnapshot(later[0], nullptr, VSS_VOLSNAP_ATTR_EXPOSED_LOCALLY,
                                  letter.data(), &exposed),
            S_OK);
  CoTaskMemFree(exposed);
  EXPECT_EQ(ReadHostFile(L"E:\\report.txt"), "after");
  // The copy exposed at a drive letter shows up as a fixed drive.
  EXPECT_EQ(GetDriveTypeW(L"E:\\"), static_cast<UINT>(DRIVE_FIXED));

  LONG deleted = 0;
  VSS_ID not_deleted{};
  for (const VSS_ID& id : {ids[0], later[0]}) {
    ASSERT_EQ(admin->DeleteSnapshots(id, VSS_OBJECT_SNAPSHOT, FALSE, &deleted, &not_deleted), S_OK);
    EXPECT_EQ(deleted, 1);
  }
  // Deleting the copies leaves the mount folder behind as an empty plain directory. The drive
  // letter goes away, no read-only volume remains, and the catalogue is empty.
  EXPECT_EQ(GetFileAttributesW(L"C:\\mnt\\copy"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(GetDriveTypeW(L"E:\\"), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
  EXPECT_TRUE(win32::ReadHostState().read_only_volumes.empty());
  EXPECT_TRUE(ReadCatalogue()->empty());
}

TEST_F(RequestorTest, AVReplicaSetOnAnArrayWithoutReplicationIsRefused) {
  emulator::CurrentArrayEmulator().Transact([](emulator::EmulatorState& state) {
    // Clears the array's replication flag inside a committed transaction, before any backup object
    // exists.
    state.FindArray(kArray)->flags &= ~RSCC_FLAG_REPLICATION;
    return true;
  });
  // The context combines APP_ROLLBACK with the plex attribute. On this array, AddToSnapshotSet
  // answers E_OUTOFMEMORY.
  auto backup = Initialized(LONG{VSS_CTX_APP_ROLLBACK} | LONG{VSS_VOLSNAP_ATTR_PLEX});
  VSS_ID set_id{}, id{};
  ASSERT_EQ(backup->StartSnapshotSet(&set_id), S_OK);
  std::wstring volume = L"C:\\";
  EXPECT_EQ(backup->AddToSnapshotSet(volume.data(), GUID_NULL, &id), E_OUTOFMEMORY);
}

TEST_F(RequestorTest, ASetWhileAnotherIsMadeElsewhereWaitsItsTurn) {
  // Holds the snapshot-set lock file from outside this process's VSS code.
  LockHeldElsewhere other(SnapshotSetLockFile());
  ASSERT_TRUE(other.held());
  auto backup = Initialized(VSS_CTX_APP_ROLLBACK);
  VSS_ID set_id{};
  // While the lock is held elsewhere, StartSnapshotSet is refused with the in-progress code. Once
  // the lock is released, a whole set succeeds on the same object.
  EXPECT_EQ(backup->StartSnapshotSet(&set_id), VSS_E_SNAPSHOT_SET_IN_PROGRESS);
  other.Release();
  EXPECT_EQ(MakeSet(backup.get(), {L"C:\\"}).size(), 1u);
}

}  // namespace
}  // namespace vosk::vss
