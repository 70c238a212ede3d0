// What the VSS service does, as the platform's documentation pages say,
// held against the stand-in service: requestor calls through the
// backup-components object, provider calls seen by a provider of the
// tests' own (recording_provider.h). Every row names the page its
// expectation comes from; where the pages are silent on a detail, the row
// says so and expects what the stand-in does.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>
#include <optional>

#include "com/lun_information.h"
#include "recording_provider.h"
#include "requestor_world.h"
#include "vss/call_faults.h"
#include "vss/catalogue.h"
#include "vss/disk_description.h"
#include "vss/system_provider.h"
#include "vss/vss_clock.h"
#include "vss/writer_definitions.h"
#include "win32/host_admin.h"

namespace vosk::vss {
namespace {

// Names the page a row's expectation comes from in every failure it makes.
#define PAGE(title) SCOPED_TRACE(::testing::Message() << "page: " << (title))

using Calls = std::vector<std::string>;

// A clock that moves only when a test moves it.
class ManualClock final : public VssClock {
 public:
  TimePoint Now() override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  void Advance(std::chrono::seconds by) {
    std::lock_guard lock(mutex_);
    now_ += by;
  }

 private:
  std::mutex mutex_;
  TimePoint now_{};
};

class VssContractTest : public RequestorWorldTest {
 protected:
  // The recording provider takes the place of the registered ones.
  void UseRecordingProvider() {
    registration_.emplace(script_);
    ASSERT_TRUE(registration_->registered());
  }

  // GetTargetLuns shows a new LUN of the array to the host for each source
  // and describes it, so that the snapshot LUN arrives as a disk.
  void ShowTargetsToTheHost() {
    script_->describe_target = [this](VDS_LUN_INFORMATION& destination) {
      const std::vector<HostDisk> before = DescribeHostDisks(host_);
      emulator::CurrentArrayEmulator().Transact([](emulator::EmulatorState& state) {
        emulator::LunDefinition lun;
        lun.system_id = kArray;
        lun.volume_group = 1;
        lun.position = emulator::HostPosition{0, 0, 0, std::nullopt};
        emulator::AddLun(state, lun);
        return true;
      });
      const std::vector<HostDisk> arrived = DescribeArrivedDisks(host_, before);
      ASSERT_EQ(arrived.size(), 1u);
      ASSERT_TRUE(CopyLunInformation(destination, arrived[0].info.get(), Interconnects::kCopy));
    };
  }

  // Where the file at a Windows path lives on this host.
  static std::filesystem::path HostPathOf(const std::wstring& path) {
    win32::WindowsPath parsed;
    win32::Location location;
    EXPECT_EQ(win32::ParseWindowsPath(path, parsed), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(win32::HostView::Now().Resolve(parsed, location), static_cast<DWORD>(ERROR_SUCCESS));
    return location.host_path;
  }

  // DoSnapshotSet's status, checked against what Wait answered.
  static HRESULT Commit(IVssBackupComponents* backup) {
    IVssAsync* async = nullptr;
    return Finish(backup->DoSnapshotSet(&async), &async);
  }

  // The calls the provider saw from the first one named `first` on.
  Calls CallsFrom(const std::string& first) {
    const Calls all = script_->Calls();
    const auto from = std::find(all.begin(), all.end(), first);
    return Calls(from, all.end());
  }

  std::shared_ptr<ProviderScript> script_ = std::make_shared<ProviderScript>();
  std::optional<RecordingProviderRegistration> registration_;
  ManualClock clock_;
};

// ---------------------------------------------------------------------------
// Requestor side: IVssAsync

TEST_F(VssContractTest, AFailedOperationIsWhatWaitQueryStatusAndCancelAnswer) {
  UseRecordingProvider();
  script_->answers["CommitSnapshots"] = VSS_E_PROVIDER_VETO;
  auto backup = Initialized(VSS_CTX_APP_ROLLBACK);
  StartSet(backup.get(), {L"D:\\"});
  ComPtr<IVssAsync> async;
  ASSERT_EQ(backup->DoSnapshotSet(async.put()), S_OK);
  {
    PAGE("IVssAsync::Wait method (vss.h)");
    // "If an operation fails while being waited on, Wait returns the error
    // that operation encountered."
    EXPECT_EQ(async->Wait(INFINITE), VSS_E_PROVIDER_VETO);
  }
  {
    PAGE("IVssAsync::QueryStatus method (vss.h)");
    HRESULT status = S_OK;
    EXPECT_EQ(async->QueryStatus(&status, nullptr), S_OK);
    EXPECT_EQ(status, VSS_E_PROVIDER_VETO);
    EXPECT_EQ(async->QueryStatus(nullptr, nullptr), E_INVALIDARG);
  }
  {
    PAGE("IVssAsync::Cancel method (vss.h)");
    // "If an operation has completed unsuccessfully before Cancel was
    // called, then Cancel returns the error that operation encountered."
    EXPECT_EQ(async->Cancel(), VSS_E_PROVIDER_VETO);
  }
}

TEST_F(VssContractTest, AnOperationIsPendingUntilItEndsThenFinished) {
  PAGE("IVssAsync::QueryStatus method (vss.h)");
  UseRecordingProvider();
  std::promise<void> go;
  std::shared_future<void> allowed = go.get_future().share();
  script_->actions["CommitSnapshots"] = [allowed] { allowed.wait(); };
  auto backup = Initialized(VSS_CTX_APP_ROLLBACK);
  StartSet(backup.get(), {L"D:\\"});
  ComPtr<IVssAsync> async;
  ASSERT_EQ(backup->DoSnapshotSet(async.put()), S_OK);
  HRESULT status = S_OK;
  EXPECT_EQ(async->QueryStatus(&status, nullptr), S_OK);
  EXPECT_EQ(status, VSS_S_ASYNC_PENDING);
  go.set_value();
  // The snapshot LUN never arrives: a success that says so.
  EXPECT_EQ(async->Wait(INFINITE), S_OK);
  EXPECT_EQ(async->QueryStatus(&status, nullptr), S_OK);
  EXPECT_EQ(status, VSS_S_SOME_SNAPSHOTS_NOT_IMPORTED);
  {
    PAGE("IVssAsync::Cancel method (vss.h)");
    EXPECT_EQ(async->Cancel(), VSS_S_ASYNC_FINISHED);
  }
}

// ---------------------------------------------------------------------------
// Requestor side: the order of a backup and its context

TEST_F(VssContractTest, TheContextIsSetOnceBeforeTheSetAndMustBeOneThePlatformKnows) {
  PAGE("IVssBackupComponents::SetContext method (vsbackup.h)");
  ComPtr<IVssBackupComponents> backup;
  ASSERT_EQ(CreateVssBackupComponents(reinterpret_cast<IVssBackupComponents**>(backup.put_void())),
            S_OK);
  // VSS_E_BAD_STATE: "The backup components object is not initialized".
  EXPECT_EQ(backup->SetContext(VSS_CTX_APP_ROLLBACK), VSS_E_BAD_STATE);
  ASSERT_EQ(backup->InitializeForBackup(), S_OK);
  // "The context must be one of the supported values of
  // _VSS_SNAPSHOT_CONTEXT or a supported bit mask ..."
  EXPECT_EQ(backup->SetContext(0x12345), E_INVALIDARG);
  EXPECT_EQ(backup->SetContext(VSS_CTX_ALL), S_OK);
  // "SetContext can be called only once" (the page names no code for a
  // second call; VSS_E_BAD_STATE is its code for a call out of sequence).
  EXPECT_EQ(backup->SetContext(VSS_CTX_APP_ROLLBACK), VSS_E_BAD_STATE);
  {
    PAGE("VSS_SNAPSHOT_CONTEXT enumeration (vss.h)");
    // "VSS_CTX_ALL is a valid context for all VSS interface methods except
    // IVssBackupComponents::StartSnapshotSet and
    // IVssBackupComponents::DoSnapshotSet" (the code is the stand-in's).
    VSS_ID set_id{};
    EXPECT_EQ(backup->StartSnapshotSet(&set_id), VSS_E_BAD_STATE);
  }
}

TEST_F(VssContractTest, StartSnapshotSetNeedsAnInitialisedObject) {
  PAGE("IVssBackupComponents::StartSnapshotSet method (vsbackup.h)");
  ComPtr<IVssBackupComponents> backup;
  ASSERT_EQ(CreateVssBackupComponents(reinterpret_cast<IVssBackupComponents**>(backup.put_void())),
            S_OK);
  VSS_ID set_id{};
  EXPECT_EQ(backup->StartSnapshotSet(&set_id), VSS_E_BAD_STATE);
}

// "VSS ... only allows one shadow copy set creation to be in-progress
// between the call to IVssBackupComponents::StartSnapshotSet and the return
// from the call to IVssBackupComponents::DoSnapshotSet."
TEST_F(VssContractTest, OneCreationAtATimeFromStartSnapshotSetUntilDoSnapshotSetReturns) {
  PAGE("Error Handling in Shadow Copy Providers");
  UseRecordingProvider();
  VSS_ID set_id{};
  auto first = Initialized(VSS_CTX_APP_ROLLBACK);
  StartSet(first.get(), {L"D:\\"});
  auto second = Initialized(VSS_CTX_APP_ROLLBACK);
  {
    PAGE("IVssBackupComponents::StartSnapshotSet method (vsbackup.h)");
    EXPECT_EQ(second->StartSnapshotSet(&set_id), VSS_E_SNAPSHOT_SET_IN_PROGRESS);
  }
  EXPECT_EQ(Commit(first.get()), VSS_S_SOME_SNAPSHOTS_NOT_IMPORTED);
  EXPECT_EQ(second->StartSnapshotSet(&set_id), S_OK);

  // A creator that goes without making its set lets the next one begin.
  auto third = Initialized(VSS_CTX_APP_ROLLBACK);
  EXPECT_EQ(third->StartSnapshotSet(&set_id), VSS_E_SNAPSHOT_SET_IN_PROGRESS);
  second.reset();
  EXPECT_EQ(third->StartSnapshotSet(&set_id), S_OK);
}

TEST_F(VssContractTest, OneCreationAtATimeAcrossProcessesAndAKilledCreatorBlocksNobody) {
  PAGE("Error Handling in Shadow Copy Providers");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t creator = ::fork();
  ASSERT_GE(creator, 0);
  if (creator == 0) {
    ComPtr<IVssBackupComponents> backup = Initialized(VSS_CTX_APP_ROLLBACK);
    VSS_ID set_id{};
    const char started = backup->StartSnapshotSet(&set_id) == S_OK ? 'y' : 'n';
    (void)!::write(ready[1], &started, 1);
    ::pause();
    ::_exit(0);
  }
  char started = 0;
  ASSERT_EQ(::read(ready[0], &started, 1), 1);
  ASSERT_EQ(started, 'y');
  auto backup = Initialized(VSS_CTX_APP_ROLLBACK);
  VSS_ID set_id{};
  EXPECT_EQ(backup->StartSnapshotSet(&set_id), VSS_E_SNAPSHOT_SET_IN_PROGRESS);
  ::kill(creator, SIGKILL);
  ::waitpid(creator, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_EQ(backup->StartSnapshotSet(&set_id), S_OK);
}

// ---------------------------------------------------------------------------
// Requestor side: AddToSnapshotSet and the choice of provider

TEST_F(VssContractTest, AddToSnapshotSetChoosesOrChecksTheProvider) {
  PAGE("IVssBackupComponents::AddToSnapshotSet method (vsbackup.h)");
  UseRecordingProvider();
  const VSS_ID unknown = {0xdead, 1, 2, {3}};
  const struct {
    const char* row;
    const wchar_t* volume;
    VSS_ID provider;
    bool supports;
    HRESULT expected;
  } rows[] = {
      // "GUID_NULL can be used, in which case the default provider will be
      // used"; "Selecting Providers": a hardware provider that supports the
      // volume is selected.
      {"GUID_NULL takes the hardware provider", L"D:\\", GUID_NULL, true, S_OK},
      {"the provider named", L"D:\\", RecordingProviderRegistration::kProviderId, true, S_OK},
      // "ProviderId does not correspond to a registered provider."
      {"a provider nobody registered", L"D:\\", unknown, true, VSS_E_PROVIDER_NOT_REGISTERED},
      // The row of this code is not in the page's reachable text; its name
      // says it.
      {"the named provider refuses", L"D:\\", RecordingProviderRegistration::kProviderId, false,
       VSS_E_VOLUME_NOT_SUPPORTED_BY_PROVIDER},
      // "pwszVolumeName does not correspond to an existing volume"
      {"no such volume", L"Q:\\", GUID_NULL, true, VSS_E_OBJECT_NOT_FOUND},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    script_->supports_luns = r.supports;
    auto backup = Initialized(VSS_CTX_APP_ROLLBACK);
    VSS_ID set_id{}, id{};
    ASSERT_EQ(backup->StartSnapshotSet(&set_id), S_OK);
    std::wstring volume = r.volume;
    EXPECT_EQ(backup->AddToSnapshotSet(volume.data(), r.provider, &id), r.expected);
  }
}

// "If no hardware provider and no software provider specific to the
// volumes is available, the system provider is selected." "Note that all
// volumes do not need to have the same provider." Which volumes the system
// provider takes the pages do not say: the stand-in's takes a nonremovable
// local one. Its name, type and version are those the platform's own
// provider reports (the pages give the type only).
TEST_F(VssContractTest, AVolumeNoHardwareProviderSupportsGoesToTheSystemProvider) {
  PAGE("Selecting Providers");
  UseRecordingProvider();
  ShowTargetsToTheHost();
  script_->refused_vendor = "ATA";  // the local disk's make
  win32::MountVolume(VolumeOfDisk(2), L"F:");
  WriteHostFile(L"F:\\ledger.txt", "before");
  const auto written = std::filesystem::last_write_time(HostPathOf(L"F:\\ledger.txt"));
  auto backup = Initialized(VSS_CTX_APP_ROLLBACK);
  const std::vector<VSS_ID> ids = StartSet(backup.get(), {L"F:\\", L"D:\\"});
  ASSERT_EQ(Commit(backup.get()), VSS_S_ASYNC_FINISHED);
  WriteHostFile(L"F:\\ledger.txt", "after");
  const Calls calls = script_->Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "BeginPrepareSnapshot"), 1);  // D: only

  auto admin = Initialized(VSS_CTX_ALL);
  VSS_SNAPSHOT_PROP prop{};
  ASSERT_EQ(admin->GetSnapshotProperties(ids[0], &prop), S_OK);
  const VSS_ID system_provider = prop.m_ProviderId;
  EXPECT_EQ(prop.m_lSnapshotAttributes & VSS_VOLSNAP_ATTR_HARDWARE_ASSISTED, 0);
  VssFreeSnapshotProperties(&prop);
  ASSERT_EQ(admin->GetSnapshotProperties(ids[1], &prop), S_OK);
  EXPECT_TRUE(IsEqualGUID(prop.m_ProviderId, RecordingProviderRegistration::kProviderId));
  VssFreeSnapshotProperties(&prop);
  {
    PAGE("VSS_PROVIDER_TYPE enumeration (vss.h)");
    ComPtr<IVssEnumObject> providers;
    ASSERT_EQ(admin->Query(GUID_NULL, VSS_OBJECT_NONE, VSS_OBJECT_PROVIDER,
                           reinterpret_cast<IVssEnumObject**>(providers.put_void())),
              S_OK);
    VSS_OBJECT_PROP object{};
    ULONG fetched = 0;
    ASSERT_EQ(providers->Next(1, &object, &fetched), S_OK);
    EXPECT_TRUE(IsEqualGUID(object.Obj.Prov.m_ProviderId, system_provider));
    // "VSS_PROV_SYSTEM ... The default provider that ships with Windows."
    EXPECT_EQ(object.Obj.Prov.m_eProviderType, VSS_PROV_SYSTEM);
    EXPECT_EQ(std::wstring(object.Obj.Prov.m_pwszProviderName),
              L"Microsoft Software Shadow Copy provider 1.0");
    CoTaskMemFree(object.Obj.Prov.m_pwszProviderName);
    CoTaskMemFree(object.Obj.Prov.m_pwszProviderVersion);
  }
  {
    // "When mounted as a local volume, the shadow copy's root is always
    // visible at the mount point ... and all the shadow-copied files are
    // visible."
    PAGE("Exposing and Surfacing Shadow Copied Volumes");
    std::wstring letter = L"X:";
    VSS_PWSZ exposed = nullptr;
    ASSERT_EQ(admin->ExposeSnapshot(ids[0], nullptr, VSS_VOLSNAP_ATTR_EXPOSED_LOCALLY,
                                    letter.data(), &exposed),
              S_OK);
    CoTaskMemFree(exposed);
    EXPECT_EQ(ReadHostFile(L"X:\\ledger.txt"), "before");
    // As the file was: its time too.
    EXPECT_EQ(std::filesystem::last_write_time(HostPathOf(L"X:\\ledger.txt")), written);
    EXPECT_EQ(ReadHostFile(L"F:\\ledger.txt"), "after");
  }
  {
    PAGE("IVssBackupComponents::DeleteSnapshots method (vsbackup.h)");
    LONG deleted = 0;
    VSS_ID not_deleted{};
    ASSERT_EQ(admin->DeleteSnapshots(ids[0], VSS_OBJECT_SNAPSHOT, FALSE, &deleted, &not_deleted),
              S_OK);
    EXPECT_EQ(ReadHostFile(L"X:\\ledger.txt"), "(missing)");
    EXPECT_EQ(ReadCatalogue()->size(), 1u);
  }
}

TEST_F(VssContractTest, TheSystemProviderTakesNoRemovableVolume) {
  PAGE("IVssBackupComponents::AddToSnapshotSet method (vsbackup.h)");
  UseRecordingProvider();
  script_->supports_luns = false;
  const std::wstring local = VolumeOfDisk(2);
  ProviderRecord system = SystemProviderRecord();
  const struct {
    const char* row;
    win32::DriveType type;
    VSS_ID provider;
    HRESULT expected;
  } rows[] = {
      {"fixed, any provider", win32::DriveType::kFixed, GUID_NULL, S_OK},
      {"fixed, the system provider named", win32::DriveType::kFixed, system.id, S_OK},
      {"removable, any provider", win32::DriveType::kRemovable, GUID_NULL,
       VSS_E_VOLUME_NOT_SUPPORTED},
      {"removable, the system provider named", win32::DriveType::kRemovable, system.id,
       VSS_E_VOLUME_NOT_SUPPORTED_BY_PROVIDER},
      {"network, any provider", win32::DriveType::kRemote, GUID_NULL, VSS_E_VOLUME_NOT_SUPPORTED},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    win32::SetDriveType(local, r.type);
    auto backup = Initialized(VSS_CTX_APP_ROLLBACK);
    VSS_ID set_id{}, id{};
    ASSERT_EQ(backup->StartSnapshotSet(&set_id), S_OK);
    std::wstring volume = local;
    EXPECT_EQ(backup->AddToSnapshotSet(volume.data(), r.provider, &id), r.expected);
  }
}

TEST_F(VssContractTest, AreLunsSupportedIsAskedOnceForEachVolumeAdded) {
  PAGE("IVssHardwareSnapshotProvider::AreLunsSupported method (vsprov.h)");
  // "VSS calls the AreLunsSupported method for each volume that is added to
  // the shadow copy set."
  UseRecordingProvider();
  auto backup = Initialized(VSS_CTX_APP_ROLLBACK);
  StartSet(backup.get(), {L"C:\\", L"D:\\"});
  EXPECT_EQ(Commit(backup.get()), VSS_S_SOME_SNAPSHOTS_NOT_IMPORTED);
  const Calls calls = script_->Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "AreLunsSupported"), 2);
}

// ---------------------------------------------------------------------------
// Provider side: the calls of a set

TEST_F(VssContractTest, TheProviderCallsOfASetComeInTheDocumentedOrder) {
  UseRecordingProvider();
  auto backup = Initialized(VSS_CTX_APP_ROLLBACK);
  StartSet(backup.get(), {L"C:\\", L"D:\\"});
  // BeginPrepareSnapshot page: "called for each shadow copy that is added";
  // EndPrepareSnapshots page: "called once for the complete shadow copy
  // set, after the last ... BeginPrepareSnapshot call"; interface page:
  // PostCommitSnapshots "is called after all providers ... have succeeded
  // with CommitSnapshots"; GetTargetLuns page: "called after ...
  // PostCommitSnapshots". LocateLuns' page speaks of an import only; the
  // stand-in imports each set's snapshot LUNs as it makes them (pages
  // silent on the creation's import), FillInLunInfo for each disk that
  // arrives.
  PAGE("IVssProviderCreateSnapshotSet interface (vsprov.h)");
  EXPECT_EQ(Commit(backup.get()), VSS_S_SOME_SNAPSHOTS_NOT_IMPORTED);
  const Calls expected = {"BeginPrepareSnapshot",    "BeginPrepareSnapshot",
                          "EndPrepareSnapshots",     "PreCommitSnapshots",
                          "CommitSnapshots",         "PostCommitSnapshots",
                          "PreFinalCommitSnapshots", "PostFinalCommitSnapshots",
                          "GetTargetLuns",           "LocateLuns"};
  EXPECT_EQ(CallsFrom("BeginPrepareSnapshot"), expected);
}

TEST_F(VssContractTest, ASnapshotLunThatDoesNotArriveIsReportedAndNotHandedBack) {
  UseRecordingProvider();
  auto backup = Initialized(VSS_CTX_APP_ROLLBACK);
  StartSet(backup.get(), {L"D:\\"});
  {
    // "If the structures do not match, the requester will receive
    // VSS_S_SOME_SNAPSHOTS_NOT_IMPORTED"
    PAGE("IVssHardwareSnapshotProvider::FillInLunInfo method (vsprov.h)");
    EXPECT_EQ(Commit(backup.get()), VSS_S_SOME_SNAPSHOTS_NOT_IMPORTED);
  }
  {
    // "VSS invokes the method only when the LUN is guaranteed to be empty"
    // (not after "a cancelled import").
    PAGE("IVssHardwareSnapshotProvider::OnLunEmpty method (vsprov.h)");
    const Calls calls = script_->Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "OnLunEmpty"), 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "AbortSnapshots"), 0);
  }
}

TEST_F(VssContractTest, WhatFillInLunInfoAnswersIsNotUsed) {
  PAGE("IVssHardwareSnapshotProvider::FillInLunInfo method (vsprov.h)");
  // "VSS ignores this method's return value."
  UseRecordingProvider();
  ShowTargetsToTheHost();
  script_->answers["FillInLunInfo"] = VSS_E_PROVIDER_VETO;
  auto backup = Initialized(VSS_CTX_APP_ROLLBACK);
  const std::vector<VSS_ID> ids = StartSet(backup.get(), {L"D:\\"});
  EXPECT_EQ(Commit(backup.get()), VSS_S_ASYNC_FINISHED);
  VSS_SNAPSHOT_PROP prop{};
  EXPECT_EQ(backup->GetSnapshotProperties(ids[0], &prop), S_OK);
  VssFreeSnapshotProperties(&prop);
}

TEST_F(VssContractTest, TheLastShadowCopyOfALunIsDescribedThenHandedBack) {
  UseRecordingProvider();
  ShowTargetsToTheHost();
  auto backup = Initialized(VSS_CTX_APP_ROLLBACK);
  const std::vector<VSS_ID> ids = StartSet(backup.get(), {L"D:\\"});
  ASSERT_EQ(Commit(backup.get()), VSS_S_ASYNC_FINISHED);
  auto admin = Initialized(VSS_CTX_ALL);
  LONG deleted = 0;
  VSS_ID not_deleted{};
  {
    // DeleteSnapshots' list has VSS_E_PROVIDER_VETO and
    // VSS_E_UNEXPECTED_PROVIDER_ERROR; that a refused OnLunEmpty is one of
    // them, with the shadow copy not deleted, the pages do not spell out.
    PAGE("IVssBackupComponents::DeleteSnapshots method (vsbackup.h)");
    for (const auto& [answered, reported] : {std::pair{VSS_E_PROVIDER_VETO, VSS_E_PROVIDER_VETO},
                                             std::pair{E_FAIL, VSS_E_UNEXPECTED_PROVIDER_ERROR}}) {
      script_->answers["OnLunEmpty"] = answered;
      EXPECT_EQ(admin->DeleteSnapshots(ids[0], VSS_OBJECT_SNAPSHOT, FALSE, &deleted, &not_deleted),
                reported);
      EXPECT_EQ(deleted, 0);
      EXPECT_TRUE(IsEqualGUID(not_deleted, ids[0]));
      EXPECT_EQ(ReadCatalogue()->size(), 1u);
    }
    script_->answers.erase("OnLunEmpty");
    script_->ClearCalls();
    ASSERT_EQ(admin->DeleteSnapshots(ids[0], VSS_OBJECT_SNAPSHOT, FALSE, &deleted, &not_deleted),
              S_OK);
    EXPECT_EQ(deleted, 1);
    EXPECT_TRUE(IsEqualGUID(not_deleted, GUID_NULL));
  }
  // "VSS calls the FillInLunInfo method ... before the
  // IVssHardwareSnapshotProvider::OnLunEmpty method"
  PAGE("IVssHardwareSnapshotProvider::FillInLunInfo method (vsprov.h)");
  EXPECT_EQ(script_->Calls(), (Calls{"FillInLunInfo", "OnLunEmpty"}));
}

// ---------------------------------------------------------------------------
// Provider side: AbortSnapshots and the provider's codes

TEST_F(VssContractTest, AbortSnapshotsComesOnlyAfterEndPrepareSnapshots) {
  PAGE("IVssProviderCreateSnapshotSet::AbortSnapshots method (vsprov.h)");
  // "a provider will not receive an AbortSnapshots call until after
  // EndPrepareSnapshots has been called"
  UseRecordingProvider();
  const struct {
    const char* failing;
    bool aborted;
  } rows[] = {
      {"BeginPrepareSnapshot", false}, {"EndPrepareSnapshots", true}, {"PreCommitSnapshots", true},
      {"CommitSnapshots", true},       {"PostCommitSnapshots", true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.failing);
    script_->answers.clear();
    script_->answers[r.failing] = VSS_E_PROVIDER_VETO;
    script_->ClearCalls();
    auto backup = Initialized(VSS_CTX_APP_ROLLBACK);
    StartSet(backup.get(), {L"D:\\"});
    EXPECT_EQ(Commit(backup.get()), VSS_E_PROVIDER_VETO);
    const Calls calls = script_->Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "AbortSnapshots"), r.aborted ? 1 : 0);
    EXPECT_EQ(calls.back(), r.aborted ? "AbortSnapshots" : r.failing);
  }
}

TEST_F(VssContractTest, AProviderCodeItsMethodDoesNotListBecomesAnUnexpectedProviderError) {
  // "If any other value is returned, VSS will write an event to the event
  // log and convert the error to VSS_E_UNEXPECTED_PROVIDER_ERROR."
  UseRecordingProvider();
  const struct {
    const char* page;
    const char* method;
    HRESULT answered;
    HRESULT reported;
  } rows[] = {
      {"IVssProviderCreateSnapshotSet::CommitSnapshots method (vsprov.h)", "CommitSnapshots",
       E_FAIL, VSS_E_UNEXPECTED_PROVIDER_ERROR},
      {"IVssProviderCreateSnapshotSet::CommitSnapshots method (vsprov.h)", "CommitSnapshots",
       E_OUTOFMEMORY, E_OUTOFMEMORY},
      {"IVssProviderCreateSnapshotSet::CommitSnapshots method (vsprov.h)", "CommitSnapshots",
       VSS_E_OBJECT_NOT_FOUND, VSS_E_OBJECT_NOT_FOUND},
      {"IVssProviderCreateSnapshotSet::PreCommitSnapshots method (vsprov.h)", "PreCommitSnapshots",
       E_ACCESSDENIED, VSS_E_UNEXPECTED_PROVIDER_ERROR},
      {"IVssProviderCreateSnapshotSet::EndPrepareSnapshots method (vsprov.h)",
       "EndPrepareSnapshots", VSS_E_INSUFFICIENT_STORAGE, VSS_E_INSUFFICIENT_STORAGE},
      {"IVssProviderCreateSnapshotSet::EndPrepareSnapshots method (vsprov.h)",
       "EndPrepareSnapshots", E_UNEXPECTED, VSS_E_UNEXPECTED_PROVIDER_ERROR},
  };
  for (const auto& r : rows) {
    PAGE(r.page);
    SCOPED_TRACE(::testing::Message() << r.method << " " << std::hex << r.answered);
    script_->answers.clear();
    script_->answers[r.method] = r.answered;
    auto backup = Initialized(VSS_CTX_APP_ROLLBACK);
    StartSet(backup.get(), {L"D:\\"});
    EXPECT_EQ(Commit(backup.get()), r.reported);
  }
}

// ---------------------------------------------------------------------------
// Provider side: the held writes and the frozen writers

TEST_F(VssContractTest, WritesHeldLongerThanTenSecondsFailTheSet) {
  PAGE("IVssProviderCreateSnapshotSet::CommitSnapshots method (vsprov.h)");
  // "VSS Kernel Support will cancel the Flush and Hold if the release is not
  // received within 10 seconds, which would cause VSS to fail the shadow
  // copy creation process." The page names no code: the stand-in answers
  // VSS_E_HOLD_WRITES_TIMEOUT, "unable to hold I/O writes" on DoSnapshotSet's.
  // PreCommitSnapshots' page: it runs "immediately before the flush-and-hold
  // writes", so time spent there holds nothing.
  UseRecordingProvider();
  ScopedVssClock clock(clock_);
  const struct {
    const char* slow;
    HRESULT expected;
  } rows[] = {
      {"CommitSnapshots", VSS_E_HOLD_WRITES_TIMEOUT},
      {"PreCommitSnapshots", VSS_S_SOME_SNAPSHOTS_NOT_IMPORTED},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.slow);
    script_->actions.clear();
    script_->actions[r.slow] = [this] { clock_.Advance(std::chrono::seconds(12)); };
    script_->ClearCalls();
    auto backup = Initialized(VSS_CTX_APP_ROLLBACK);
    StartSet(backup.get(), {L"D:\\"});
    EXPECT_EQ(Commit(backup.get()), r.expected);
    const Calls calls = script_->Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "AbortSnapshots"), FAILED(r.expected) ? 1 : 0);
  }
}

TEST_F(VssContractTest, WritersAreFrozenAroundTheCommitAndAtMostSixtySeconds) {
  // OnFreeze's page: "By default, the time-out window between Freeze and
  // Thaw events is 60 seconds"; PreCommitSnapshots' page: "While the
  // provider is processing this method, the applications have been frozen".
  // That the thaw comes right after PostCommitSnapshots the pages do not
  // say; the stand-in thaws there, before the snapshot LUNs are exported.
  PAGE("CVssWriter::OnFreeze method (vswriter.h)");
  UseRecordingProvider();
  ScopedVssClock clock(clock_);
  WriterDefinition writer;
  writer.name = L"Ledger Writer";
  writer.class_id = {0xA1, 1, 1, {1, 2, 3, 4, 5, 6, 7, 8}};
  writer.instance_id = {0xB2, 2, 2, {8, 7, 6, 5, 4, 3, 2, 1}};
  AddWriters({writer});
  const struct {
    const char* slow;
    bool timed_out;
  } rows[] = {
      {"BeginPrepareSnapshot", false}, {"EndPrepareSnapshots", false}, {"PreCommitSnapshots", true},
      {"PostCommitSnapshots", true},   {"GetTargetLuns", false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.slow);
    script_->actions.clear();
    script_->actions[r.slow] = [this] { clock_.Advance(std::chrono::seconds(61)); };
    auto backup = Initialized(VSS_CTX_APP_ROLLBACK);
    IVssAsync* async = nullptr;
    ASSERT_EQ(Finish(backup->GatherWriterMetadata(&async), &async), VSS_S_ASYNC_FINISHED);
    StartSet(backup.get(), {L"D:\\"});
    ASSERT_EQ(Finish(backup->PrepareForBackup(&async), &async), VSS_S_ASYNC_FINISHED);
    // Which code DoSnapshotSet then answers, the pages do not say: the
    // stand-in answers the writer's failure, as for any writer's veto.
    EXPECT_EQ(Commit(backup.get()),
              r.timed_out ? VSS_E_WRITERERROR_TIMEOUT : VSS_S_SOME_SNAPSHOTS_NOT_IMPORTED);
    ASSERT_EQ(Finish(backup->GatherWriterStatus(&async), &async), VSS_S_ASYNC_FINISHED);
    VSS_ID instance{}, id{};
    BSTR name = nullptr;
    VSS_WRITER_STATE state = VSS_WS_UNKNOWN;
    HRESULT failure = S_OK;
    ASSERT_EQ(backup->GetWriterStatus(0, &instance, &id, &name, &state, &failure), S_OK);
    SysFreeString(name);
    // SetWriterFailure's page: VSS_E_WRITERERROR_TIMEOUT, "the time between
    // freeze and thaw states exceeded the time-out value".
    PAGE("CVssWriter::SetWriterFailure method (vswriter.h)");
    EXPECT_EQ(failure, r.timed_out ? VSS_E_WRITERERROR_TIMEOUT : S_OK);
    if (r.timed_out) {
      EXPECT_EQ(state, VSS_WS_FAILED_AT_FREEZE);
    }
  }
}

// ---------------------------------------------------------------------------
// Requestor side: listing, properties, deletion and exposure

TEST_F(VssContractTest, QueryTakesOnlyTheDocumentedArgumentsAndListsTheCurrentContext) {
  PAGE("IVssBackupComponents::Query method (vsbackup.h)");
  auto maker = Initialized(VSS_CTX_APP_ROLLBACK);
  MakeSet(maker.get(), {L"D:\\"});
  const struct {
    const char* row;
    VSS_ID queried;
    VSS_OBJECT_TYPE queried_type;
    VSS_OBJECT_TYPE returned_type;
    LONG context;
    HRESULT expected;
    ULONG listed;
  } rows[] = {
      // "Reserved. The value of this parameter must be GUID_NULL."
      {"a queried id",
       {1, 2, 3, {4}},
       VSS_OBJECT_NONE,
       VSS_OBJECT_SNAPSHOT,
       VSS_CTX_ALL,
       E_INVALIDARG,
       0},
      // "Currently, the value of this parameter must be VSS_OBJECT_NONE."
      {"a queried type", GUID_NULL, VSS_OBJECT_SNAPSHOT, VSS_OBJECT_SNAPSHOT, VSS_CTX_ALL,
       E_INVALIDARG, 0},
      // "must be either VSS_OBJECT_SNAPSHOT or VSS_OBJECT_PROVIDER"
      {"a set as the returned type", GUID_NULL, VSS_OBJECT_NONE, VSS_OBJECT_SNAPSHOT_SET,
       VSS_CTX_ALL, E_INVALIDARG, 0},
      {"every context", GUID_NULL, VSS_OBJECT_NONE, VSS_OBJECT_SNAPSHOT, VSS_CTX_ALL, S_OK, 1},
      {"the context it was made in", GUID_NULL, VSS_OBJECT_NONE, VSS_OBJECT_SNAPSHOT,
       VSS_CTX_APP_ROLLBACK, S_OK, 1},
      // "it will only return information about shadow copies of the current
      // context" (that none is S_FALSE the page does not say; the stand-in
      // answers it so, as requestors read it).
      {"another context", GUID_NULL, VSS_OBJECT_NONE, VSS_OBJECT_SNAPSHOT,
       VSS_CTX_FILE_SHARE_BACKUP, S_FALSE, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    auto backup = Initialized(r.context);
    ComPtr<IVssEnumObject> listing;
    EXPECT_EQ(backup->Query(r.queried, r.queried_type, r.returned_type,
                            reinterpret_cast<IVssEnumObject**>(listing.put_void())),
              r.expected);
    if (FAILED(r.expected)) continue;
    ULONG listed = 0;
    VSS_OBJECT_PROP prop{};
    ULONG fetched = 0;
    while (listing->Next(1, &prop, &fetched) == S_OK && fetched == 1) {
      ++listed;
      VssFreeSnapshotProperties(&prop.Obj.Snap);
    }
    EXPECT_EQ(listed, r.listed);
  }
}

TEST_F(VssContractTest, DeleteSnapshotsNamesWhatItCouldNotDeleteAndCountsTheRest) {
  PAGE("IVssBackupComponents::DeleteSnapshots method (vsbackup.h)");
  auto maker = Initialized(VSS_CTX_APP_ROLLBACK);
  const std::vector<VSS_ID> ids = MakeSet(maker.get(), {L"C:\\", L"D:\\"});
  const VSS_ID set_id = SetOf(maker.get(), ids[0]);
  auto admin = Initialized(VSS_CTX_ALL);
  LONG deleted = -1;
  VSS_ID not_deleted{};
  const VSS_ID missing = {9, 9, 9, {9}};
  // "The specified shadow copy does not exist."
  EXPECT_EQ(admin->DeleteSnapshots(missing, VSS_OBJECT_SNAPSHOT, FALSE, &deleted, &not_deleted),
            VSS_E_OBJECT_NOT_FOUND);
  EXPECT_EQ(deleted, 0);
  // "The value of this parameter is VSS_OBJECT_SNAPSHOT or
  // VSS_OBJECT_SNAPSHOT_SET."
  EXPECT_EQ(admin->DeleteSnapshots(set_id, VSS_OBJECT_PROVIDER, FALSE, &deleted, &not_deleted),
            E_INVALIDARG);
  // "If an error occurs, the value of this parameter is the identifier of
  // the first shadow copy that could not be deleted. Otherwise, it is
  // GUID_NULL."; plDeletedSnapshots: "Number of deleted shadow copies."
  EXPECT_EQ(admin->DeleteSnapshots(set_id, VSS_OBJECT_SNAPSHOT_SET, FALSE, &deleted, &not_deleted),
            S_OK);
  EXPECT_EQ(deleted, 2);
  EXPECT_TRUE(IsEqualGUID(not_deleted, GUID_NULL));
  EXPECT_TRUE(ReadCatalogue()->empty());
}

TEST_F(VssContractTest, DeleteSnapshotsStopsAtTheFirstFailure) {
  PAGE("IVssBackupComponents::DeleteSnapshots method (vsbackup.h)");
  // "If an error occurs during one of these individual deletions,
  // DeleteSnapshots will return immediately; no attempt will be made to
  // delete any remaining shadow copies."
  auto maker = Initialized(VSS_CTX_APP_ROLLBACK);
  const std::vector<VSS_ID> ids = MakeSet(maker.get(), {L"C:\\", L"D:\\"});
  const VSS_ID set_id = SetOf(maker.get(), ids[0]);
  // The first copy's exposure cannot be taken away: the host's state is
  // damaged between its exposure and the deletion.
  auto admin = Initialized(VSS_CTX_ALL);
  std::wstring letter = L"X:";
  VSS_PWSZ exposed = nullptr;
  ASSERT_EQ(admin->ExposeSnapshot(ids[0], nullptr, VSS_VOLSNAP_ATTR_EXPOSED_LOCALLY, letter.data(),
                                  &exposed),
            S_OK);
  CoTaskMemFree(exposed);
  const std::filesystem::path host_state = root_.path() / "host.json";
  const std::filesystem::path kept = root_.path() / "host.json.kept";
  std::filesystem::copy_file(host_state, kept);
  { std::ofstream(host_state) << "{ damaged"; }
  LONG deleted = -1;
  VSS_ID not_deleted{};
  const HRESULT hr =
      admin->DeleteSnapshots(set_id, VSS_OBJECT_SNAPSHOT_SET, FALSE, &deleted, &not_deleted);
  std::filesystem::rename(kept, host_state);
  // The code is the stand-in's for its own state that cannot be used.
  EXPECT_EQ(hr, VSS_E_UNEXPECTED);
  EXPECT_EQ(deleted, 0);
  EXPECT_TRUE(IsEqualGUID(not_deleted, ids[0]));
  EXPECT_EQ(ReadCatalogue()->size(), 2u);
}

TEST_F(VssContractTest, ExposeSnapshotTakesTheDocumentedArgumentsAndPersistentCopiesOnly) {
  PAGE("IVssBackupComponents::ExposeSnapshot method (vsbackup.h)");
  auto persistent = Initialized(VSS_CTX_APP_ROLLBACK);
  const VSS_ID kept = MakeSet(persistent.get(), {L"D:\\"})[0];
  auto transient = Initialized(VSS_CTX_FILE_SHARE_BACKUP);
  const VSS_ID passing = MakeSet(transient.get(), {L"C:\\"})[0];
  auto admin = Initialized(VSS_CTX_ALL);
  const VSS_ID missing = {9, 9, 9, {9}};
  std::wstring root = L"\\";
  const struct {
    const char* row;
    VSS_ID id;
    VSS_PWSZ path_from_root;
    LONG attributes;
    HRESULT expected;
  } rows[] = {
      // "The value must be either the VSS_VOLSNAP_ATTR_EXPOSED_LOCALLY or the
      // VSS_VOLSNAP_ATTR_EXPOSED_REMOTELY value"
      {"other attributes", kept, nullptr, VSS_VOLSNAP_ATTR_PERSISTENT, E_INVALIDARG},
      // "The value of this parameter must be NULL when exposing a shadow copy
      // locally"
      {"a path from the root", kept, root.data(), VSS_VOLSNAP_ATTR_EXPOSED_LOCALLY, E_INVALIDARG},
      // "The specified shadow copy does not exist."
      {"no such copy", missing, nullptr, VSS_VOLSNAP_ATTR_EXPOSED_LOCALLY, VSS_E_OBJECT_NOT_FOUND},
      // "Exposing and Surfacing Shadow Copied Volumes": "Only persistent
      // shadow copies ... can be exposed locally" (which code, the pages do
      // not say; E_INVALIDARG is the one of ExposeSnapshot's list that fits).
      {"a non-persistent copy", passing, nullptr, VSS_VOLSNAP_ATTR_EXPOSED_LOCALLY, E_INVALIDARG},
      {"a persistent copy", kept, nullptr, VSS_VOLSNAP_ATTR_EXPOSED_LOCALLY, S_OK},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    std::wstring letter = L"X:";
    VSS_PWSZ exposed = reinterpret_cast<VSS_PWSZ>(1);
    EXPECT_EQ(admin->ExposeSnapshot(r.id, r.path_from_root, r.attributes, letter.data(), &exposed),
              r.expected);
    // "The value is NULL if ExposeSnapshot fails."
    if (FAILED(r.expected)) {
      EXPECT_EQ(exposed, nullptr);
    }
    if (SUCCEEDED(r.expected)) {
      EXPECT_EQ(std::wstring(exposed), letter);
      CoTaskMemFree(exposed);
    }
  }
}

TEST_F(VssContractTest, PropertiesOfACopyThatIsNotThereAreNotFound) {
  PAGE("IVssBackupComponents::GetSnapshotProperties method (vsbackup.h)");
  auto admin = Initialized(VSS_CTX_ALL);
  VSS_SNAPSHOT_PROP prop{};
  EXPECT_EQ(admin->GetSnapshotProperties({9, 9, 9, {9}}, &prop), VSS_E_OBJECT_NOT_FOUND);
}

}  // namespace
}  // namespace vosk::vss
