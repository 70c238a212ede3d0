// Shadow copy sets end to end: the stand-in VSS service loads the VoskVss
// provider library through COM from its registration and drives it against
// the emulated array through the emulated SCSI host.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "emulator/array_emulator.h"
#include "emulator/emulated_host.h"
#include "emulator/host_disk_source.h"
#include "emulator/world_setup.h"
#include "protocol/rscc_wire.h"
#include "testing/lock_held_elsewhere.h"
#include "testing/scoped_state_root.h"
#include "unique_hkey.h"
#include "vss/vss_clock.h"
#include "vss/vss_coordinator.h"
#include "vss/vss_service.h"
#include "win32/host_admin.h"
#include "win32/host_view.h"

namespace vosk::vss {
namespace {

constexpr std::uint64_t kArray = 0x1122334455667788;
// Disk paths as the service names them: the two LUNs added in SetUp appear as disks 0 and 1, and
// the foreign ATA disk as disk 2, so the tests find snapshot disks from disk 3 on.
const std::string kDisk0 = "\\\\.\\physicaldrive0";
const std::string kDisk1 = "\\\\.\\physicaldrive1";
const std::string kForeign = "\\\\.\\physicaldrive2";

// The fixture builds one emulated array with a volume group, two LUNs and a foreign local disk,
// registers the provider library, then starts a VssService over the emulated SCSI host, so every
// test begins from the same world.
class SnapshotSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // drive_ lives under the scoped state root and is exported as SystemDrive, so what the
    // provider writes under the system drive, such as the VoskVss.log read in the veto test, lands
    // in this test's own directory.
    drive_ = root_.path() / "C";
    std::filesystem::create_directories(drive_);
    ::setenv("SystemDrive", drive_.c_str(), 1);
    // COM is initialised on this thread before the coordinator registration and the provider's
    // DllRegisterServer run; TearDown balances it with CoUninitialize.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    coordinator_ = std::make_unique<CoordinatorRegistration>();
    World([](emulator::EmulatorState& state) {
      emulator::AddArray(state, {kArray, "Vosk-A", true, {}});
      emulator::AddVolumeGroup(state, kArray, 1, 4096);
      AddLuns(state, 2);
      emulator::AddForeignDisk(state, {1, 0, 0, std::nullopt}, "ATA", "LOCAL DISK");
    });
    // The library is opened here only to run its self-registration; the service loads it again
    // through COM from that registration, so this handle is closed right after.
    void* library = ::dlopen(VOSKVSS_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr);
    auto registration = reinterpret_cast<HRESULT (*)()>(::dlsym(library, "DllRegisterServer"));
    ASSERT_EQ(registration(), S_OK);
    ::dlclose(library);
    // The service is created last, once the world and the provider's registration both exist.
    service_ = std::make_unique<VssService>(host_);
  }

  void TearDown() override {
    // Teardown runs in reverse: the service goes before the coordinator registration, and both
    // before CoFreeUnusedLibraries and CoUninitialize, so no COM object outlives the apartment.
    service_.reset();
    coordinator_.reset();
    CoFreeUnusedLibraries();
    CoUninitialize();
    ::unsetenv("SystemDrive");
  }

  // LUNs of volume group 1, each shown to the host on adapter 0.
  static void AddLuns(emulator::EmulatorState& state, int count) {
    // Every LUN is given the same position value; AddLun is left to give each its own disk on the
    // host.
    for (int i = 0; i < count; ++i) {
      emulator::LunDefinition lun;
      lun.system_id = kArray;
      lun.volume_group = 1;
      lun.position = emulator::HostPosition{0, 0, 0, std::nullopt};
      emulator::AddLun(state, lun);
    }
  }

  // Applies a change inside one emulator transaction; the wrapper always returns true, so callers
  // cannot decline a change once made.
  void World(const std::function<void(emulator::EmulatorState&)>& change) {
    emulator::CurrentArrayEmulator().Transact([&](emulator::EmulatorState& state) {
      change(state);
      return true;
    });
  }
  // Returns a copy of kArray from a fresh emulator snapshot, so each call sees the effect of the
  // latest commands; it relies on SetUp having added kArray.
  emulator::Array ArrayState() {
    return *emulator::CurrentArrayEmulator().Snapshot().FindArray(kArray);
  }

  // Queues a status fault for commands matching opcode and sub-code, with remaining at 1 so a
  // single matching command is hit; status defaults to 0x08, and one test passes 0x00 for the
  // success-that-does-nothing case.
  void AddFault(std::uint8_t opcode, std::uint8_t sub, std::uint8_t status = 0x08) {
    emulator::Fault fault;
    fault.kind = emulator::Fault::Kind::kStatus;
    fault.opcode = opcode;
    fault.sub = sub;
    fault.status = status;
    fault.remaining = 1;
    World([&](emulator::EmulatorState& state) { state.faults.push_back(fault); });
  }

  // The per-test state directory: the stores registry.dat and array.json that the store test
  // damages live under it.
  ScopedStateRoot root_;
  // The emulated SCSI host the service sends its commands through.
  emulator::EmulatedScsiHost host_;
  std::filesystem::path drive_;
  std::unique_ptr<CoordinatorRegistration> coordinator_;
  std::unique_ptr<VssService> service_;
};

TEST_F(SnapshotSetTest, WholeSetThroughTheLoadedProvider) {
  // A two-disk set in the app-rollback context, made through the loaded provider.
  const SetResult result = service_->CreateSnapshotSet({kDisk0, kDisk1}, VSS_CTX_APP_ROLLBACK);
  ASSERT_EQ(result.result, S_OK) << result.message;
  ASSERT_EQ(result.shadow_copies.size(), 2u);
  EXPECT_EQ(result.shadow_copies[0].original, kDisk0);
  // Eight timing records are expected for a successful set, tying the test to how many steps the
  // service times.
  EXPECT_EQ(result.timings.size(), 8u);
  const auto array = ArrayState();
  ASSERT_EQ(array.snapshots.size(), 2u);
  // One array snapshot per disk, each attached to the host.
  for (const auto& snapshot : array.snapshots) EXPECT_TRUE(snapshot.attached);

  // The catalogue is read from the service's durable store in the set's disk order, so entry 1
  // matches shadow copy 1.
  const auto catalogue = *ReadCatalogue();
  ASSERT_EQ(catalogue.size(), 2u);
  EXPECT_EQ(catalogue[1].snapshot_disk, result.shadow_copies[1].snapshot_disk);
  // A hardware provider's copy carries the requested context bits plus
  // VSS_VOLSNAP_ATTR_HARDWARE_ASSISTED.
  EXPECT_EQ(catalogue[1].attributes,
            std::uint32_t{VSS_CTX_APP_ROLLBACK} | VSS_VOLSNAP_ATTR_HARDWARE_ASSISTED);

  std::string message;
  // The loop walks a local copy of the catalogue, so deletions through the service do not disturb
  // it.
  for (const ShadowCopy& copy : catalogue) {
    ASSERT_EQ(service_->DeleteShadowCopy(copy.id, message), S_OK);
    EXPECT_EQ(message, "deleted; the provider deleted the snapshot LUN");
  }
  EXPECT_TRUE(ArrayState().snapshots.empty());
  EXPECT_TRUE(ReadCatalogue()->empty());
  // A second deletion of an id already removed finds no record and reports not found rather than
  // succeeding again.
  EXPECT_EQ(service_->DeleteShadowCopy(catalogue[0].id, message), VSS_E_OBJECT_NOT_FOUND);
}

// What a program on the host writes through the Win32 file calls.
void WriteThroughWin32(const wchar_t* path, const std::string& text) {
  // CREATE_ALWAYS truncates an existing file, so a second write replaces the earlier text instead
  // of appending to it.
  const HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // An ASSERT in a void helper returns only from the helper; the calling test goes on.
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
  EXPECT_TRUE(CloseHandle(file));
}

// Resolves a Windows path through a fresh HostView to the host file behind it and reads it whole;
// a parse or resolve failure, or a missing file, yields "(unreadable)", which no test expects as
// contents.
std::string ReadThroughHost(const std::wstring& path) {
  const win32::HostView host = win32::HostView::Now();
  win32::WindowsPath parsed;
  win32::Location location;
  if (win32::ParseWindowsPath(path, parsed) != ERROR_SUCCESS ||
      host.Resolve(parsed, location) != ERROR_SUCCESS || !location.exists) {
    return "(unreadable)";
  }
  std::ifstream in(location.host_path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(SnapshotSetTest, AShadowCopyHoldsTheVolumeAsItWasWhenTheSetWasMade) {
  // The host view draws its disks from the emulated array, so LUN volumes and snapshot disks
  // appear as Windows volumes; it is set back to nullptr at the end.
  win32::SetHostDiskSource(emulator::EmulatedHostDisks);
  const auto volume_of_disk = [](std::uint32_t disk) {
    return win32::HostView::Now().FindVolumeOfDisk(disk)->name;
  };
  // Mounting disk 0's volume at C: makes the Win32 file calls below write onto the LUN the set
  // will snapshot.
  win32::MountVolume(volume_of_disk(0), L"C:");
  ASSERT_EQ(SHCreateDirectoryExW(nullptr, L"C:\\reports", nullptr), ERROR_SUCCESS);
  WriteThroughWin32(L"C:\\reports\\q4.txt", "before the set");

  const SetResult result = service_->CreateSnapshotSet({kDisk0}, VSS_CTX_APP_ROLLBACK);
  ASSERT_EQ(result.result, S_OK) << result.message;
  // Written after the set: only the original volume should show this text.
  WriteThroughWin32(L"C:\\reports\\q4.txt", "after the set");

  const std::string snapshot_disk = result.shadow_copies[0].snapshot_disk;
  // Takes the number from the first digit on, so "\\\\.\\physicaldrive3" gives 3, the disk whose
  // volume holds the shadow copy.
  const auto number = static_cast<std::uint32_t>(
      std::stoul(snapshot_disk.substr(snapshot_disk.find_first_of("0123456789"))));
  const std::wstring snapshot_volume = volume_of_disk(number);
  // The volume name is used directly as the prefix of the relative path.
  EXPECT_EQ(ReadThroughHost(snapshot_volume + L"reports\\q4.txt"), "before the set");
  EXPECT_EQ(ReadThroughHost(L"C:\\reports\\q4.txt"), "after the set");

  // The shadow copy's volume is a volume like any other: mounted, it is
  // written apart from the original.
  std::filesystem::create_directories(
      win32::HostView::Now().VolumeAtDrive(L'C')->disk.data_directory / "snap");
  // The mount point C:\snap needs a directory on C's own data, made just above.
  win32::MountVolume(snapshot_volume, L"C:\\snap");
  WriteThroughWin32(L"C:\\snap\\reports\\q4.txt", "changed in the shadow copy");
  // Writing through the shadow copy's mount leaves the original file as it was after the set.
  EXPECT_EQ(ReadThroughHost(L"C:\\reports\\q4.txt"), "after the set");
  win32::UnmountVolume(L"C:\\snap");

  std::string message;
  ASSERT_EQ(service_->DeleteShadowCopy(result.shadow_copies[0].id, message), S_OK);
  // Deleting the shadow copy also removes its volume from the host view.
  EXPECT_EQ(win32::HostView::Now().FindVolume(snapshot_volume), nullptr);
  win32::SetHostDiskSource(nullptr);
}

TEST_F(SnapshotSetTest, AVReplicaSetArrivesBeforeTheArrayDeletesItsSnapshot) {
  // Adding VSS_VOLSNAP_ATTR_PLEX to the context asks for a VReplica snapshot.
  const SetResult result =
      service_->CreateSnapshotSet({kDisk0}, LONG{VSS_CTX_APP_ROLLBACK} | VSS_VOLSNAP_ATTR_PLEX);
  ASSERT_EQ(result.result, S_OK) << result.message;
  ASSERT_EQ(result.shadow_copies.size(), 1u);
  const auto array = ArrayState();
  ASSERT_EQ(array.snapshots.size(), 1u);
  // After the set returns, the one snapshot is both replicated and still attached.
  EXPECT_TRUE(array.snapshots[0].replicated_at_ms.has_value());
  EXPECT_TRUE(array.snapshots[0].attached);
}

TEST_F(SnapshotSetTest, TheRescanAsksOnlyTheDisksThatArrived) {
  auto& emulator = emulator::CurrentArrayEmulator();
  // Counts INQUIRY commands (SCSI opcode 0x12) sent to one disk since the log was last cleared.
  const auto inquiries_of = [&](std::uint32_t disk) {
    const auto log = emulator.CommandLog();
    return std::count_if(log.begin(), log.end(), [&](const emulator::LoggedCommand& command) {
      return command.disk == disk && command.cdb.at(0) == 0x12;
    });
  };
  emulator.ClearCommandLog();
  (void)service_->Disks();
  const auto one_description = inquiries_of(2);
  ASSERT_GT(one_description, 0);
  emulator.ClearCommandLog();
  // During the set, the rescan for arrived snapshot disks must not describe known disks again, so
  // disk 2's count stays at one description.
  ASSERT_EQ(service_->CreateSnapshotSet({kDisk0, kDisk1}, VSS_CTX_APP_ROLLBACK).result, S_OK);
  EXPECT_EQ(inquiries_of(2), one_description);  // the foreign disk, described once
  EXPECT_EQ(inquiries_of(3), one_description);  // a snapshot disk, described on arrival
}

TEST_F(SnapshotSetTest, AVetoAtEachStepAbortsTheSet) {
  // One row per step at which the array refuses: the fault to plant, the code and failing call
  // expected, and how many snapshots remain.
  struct Case {
    const char* name;
    std::function<void()> fault;
    HRESULT expected;
    const char* failed_call;
    std::size_t snapshots_left;  // on the array after the abort
  };
  const Case cases[] = {
      {"no snapshot left",
       [&] { World([](auto& s) { s.FindArray(kArray)->luns[1].avail_snaps = 0; }); },
       VSS_E_MAXIMUM_NUMBER_OF_SNAPSHOTS_REACHED, "BeginPrepareSnapshot", 0},
      {"the second take refused",
       [&] {
         // The take fault is told to skip one matching command, so the first LUN's take passes and
         // the second is refused; the abort then deletes the one taken, leaving zero.
         AddFault(RSCC_OPCODE_OUT, RSCC_SUB_TAKE_REQUEST);
         World([](auto& s) { s.faults[0].skip = 1; });
       },
       VSS_E_PROVIDER_VETO, "CommitSnapshots", 0},
      {"an export refused", [&] { AddFault(RSCC_OPCODE_IN, RSCC_SUB_EXPORT); }, VSS_E_PROVIDER_VETO,
       "GetTargetLuns", 2},
      // A failed import hands nothing back: the LUNs are not known to be
      // empty, and the abort covers only what was not committed.
      {"an attachment refused", [&] { AddFault(RSCC_OPCODE_ACT, RSCC_SUB_ATTACH_ADDRESS); },
       VSS_E_PROVIDER_VETO, "LocateLuns", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts from the same world: no faults, no snapshots, eight snapshots available on
    // every LUN, and no snapshot LUNs or their host paths; lun ids above 2 are treated as snapshot
    // LUNs, since the fixture made only two.
    World([](emulator::EmulatorState& state) {
      state.faults.clear();
      auto& array = *state.FindArray(kArray);
      array.snapshots.clear();
      for (auto& lun : array.luns) lun.avail_snaps = 8;
      std::erase_if(array.luns,
                    [](const emulator::Lun& lun) { return lun.snapshot_of.has_value(); });
      std::erase_if(state.paths, [](const emulator::HostPath& path) { return path.lun_id > 2; });
    });
    c.fault();
    const SetResult result = service_->CreateSnapshotSet({kDisk0, kDisk1}, VSS_CTX_APP_ROLLBACK);
    EXPECT_EQ(result.result, c.expected) << result.message;
    EXPECT_EQ(result.failed_call, c.failed_call);
    EXPECT_EQ(ArrayState().snapshots.size(), c.snapshots_left);
    // Whatever the step, an aborted set leaves no catalogue record.
    EXPECT_TRUE(ReadCatalogue()->empty());
  }
  // The provider's log is under drive_ because SystemDrive points there; the check only asks that
  // AbortSnapshots logged its start with the state value shown.
  std::ifstream log(drive_ / "VoskVss.log");
  const std::string trace((std::istreambuf_iterator<char>(log)), {});
  EXPECT_NE(trace.find("CVoskProvider::AbortSnapshots:: start m_state=00000007"),
            std::string::npos);
}

TEST_F(SnapshotSetTest, ForeignAndUnreadableDisksAreNotSupported) {
  // The foreign ATA disk has no provider that supports it, so the set is refused with a message
  // naming the disk.
  SetResult result = service_->CreateSnapshotSet({kForeign}, VSS_CTX_APP_ROLLBACK);
  EXPECT_EQ(result.result, VSS_E_VOLUME_NOT_SUPPORTED);
  EXPECT_EQ(result.message, "no provider supports " + kForeign);

  // Shortens one INQUIRY reply to 20 bytes, below the 36 that standard INQUIRY data needs; with
  // remaining at 1 only the first disk asked is affected.
  emulator::Fault shortened;
  shortened.kind = emulator::Fault::Kind::kReplyLength;
  shortened.opcode = 0x12;
  shortened.length = 20;
  shortened.remaining = 1;
  World([&](emulator::EmulatorState& state) { state.faults.push_back(shortened); });
  const auto disks = service_->Disks();
  ASSERT_FALSE(disks.empty());
  EXPECT_FALSE(disks[0].described);
  EXPECT_EQ(disks[0].reason, "standard INQUIRY data of 20 bytes, fewer than 36");
  // The second disk's INQUIRY comes after the fault is spent, so it is described as usual.
  EXPECT_TRUE(disks[1].described);

  result = service_->CreateSnapshotSet({kDisk0}, VSS_CTX_APP_ROLLBACK);  // the set lock was let go
  EXPECT_EQ(result.result, S_OK) << result.message;
}

TEST_F(SnapshotSetTest, ASnapshotThatNeverArrivesIsReportedAndLeftToItsProvider) {
  // A GOOD status on one attach makes that attach report success while attaching nothing.
  AddFault(RSCC_OPCODE_ACT, RSCC_SUB_ATTACH_ADDRESS,
           0x00);  // the array says GOOD but attaches nothing
  const SetResult result = service_->CreateSnapshotSet({kDisk0, kDisk1}, VSS_CTX_APP_ROLLBACK);
  // A partial success: only the copy that arrived is returned and catalogued.
  EXPECT_EQ(result.result, VSS_S_SOME_SNAPSHOTS_NOT_IMPORTED);
  EXPECT_FALSE(result.complete());
  ASSERT_EQ(result.shadow_copies.size(), 1u);
  EXPECT_EQ(ReadCatalogue()->size(), 1u);
  // Nothing guarantees the one that did not arrive is empty, so it is not
  // handed back: it stays, attached to no host.
  const auto array = ArrayState();
  ASSERT_EQ(array.snapshots.size(), 2u);
  // Both snapshots stay on the array, and exactly one is attached.
  EXPECT_EQ(std::count_if(array.snapshots.begin(), array.snapshots.end(),
                          [](const auto& snapshot) { return snapshot.attached; }),
            1);
}

TEST_F(SnapshotSetTest, RequestsThatCannotWorkAreRefusedBeforeAnyCommand) {
  // The emulator's total command count: an unchanged count shows a request was refused before
  // reaching the array.
  const auto commands = [] { return emulator::CurrentArrayEmulator().CommandCount(); };
  const auto before = commands();
  SetResult result = service_->CreateSnapshotSet({kDisk0, kDisk1, kDisk0}, VSS_CTX_APP_ROLLBACK);
  EXPECT_EQ(result.result, VSS_E_OBJECT_ALREADY_EXISTS);
  EXPECT_EQ(result.message, kDisk0 + " is named twice");
  EXPECT_EQ(commands(), before);

  // 64 LUNs and a foreign disk: the 64 snapshot disks would be numbered up
  // to 128, one past the host's last disk number.
  World([](emulator::EmulatorState& state) { AddLuns(state, 62); });
  std::vector<std::string> all_luns;
  // Every disk but the foreign one is a LUN of the array.
  for (const HostDisk& disk : service_->Disks()) {
    if (disk.path != kForeign) all_luns.push_back(disk.path);
  }
  ASSERT_EQ(all_luns.size(), 64u);
  result = service_->CreateSnapshotSet(all_luns, VSS_CTX_APP_ROLLBACK);
  EXPECT_EQ(result.result, VSS_E_MAXIMUM_NUMBER_OF_VOLUMES_REACHED);
  EXPECT_EQ(result.message, "the set needs 64 new disks, but the host has room for only 63 more");
  // The room check comes before any take, so no snapshot is made.
  EXPECT_TRUE(ArrayState().snapshots.empty());
}

TEST_F(SnapshotSetTest, UnitAttentionAndNotReadyAreAskedAgain) {
  // Each kind queues three transient failures of INQUIRY; every disk must still be described, so
  // such answers are asked again rather than ending the description.
  for (auto kind : {emulator::Fault::Kind::kUnitAttention, emulator::Fault::Kind::kNotReady}) {
    emulator::Fault transient;
    transient.kind = kind;
    transient.opcode = 0x12;
    transient.remaining = 3;
    World([&](emulator::EmulatorState& state) { state.faults.push_back(transient); });
    // Listing the disks is what sends the INQUIRY commands the faults hit.
    for (const HostDisk& disk : service_->Disks()) {
      SCOPED_TRACE(disk.path);
      EXPECT_TRUE(disk.described) << disk.reason;
    }
  }
}

TEST_F(SnapshotSetTest, TwoRegisteredProvidersEachLoadedOnce) {
  // A second registration of the same class: to the service, another
  // hardware provider, tried after the first refuses a disk.
  RegisteredProvider second;
  std::vector<RegisteredProvider> registered;
  // Starts from the single provider the fixture registered.
  ASSERT_EQ(ListProviders(registered), S_OK);
  ASSERT_EQ(registered.size(), 1u);
  second = registered[0];
  // Complementing Data1 gives an id unlike the first, while the class it loads stays the same.
  second.id.Data1 ^= 0xFFFFFFFF;
  second.name = L"second";
  ASSERT_EQ(AddProvider(second), S_OK);

  // A set holding a disk no provider supports is refused as a whole, even with two providers.
  SetResult result = service_->CreateSnapshotSet({kDisk0, kForeign}, VSS_CTX_APP_ROLLBACK);
  EXPECT_EQ(result.result, VSS_E_VOLUME_NOT_SUPPORTED);
  // Both registrations support the LUNs; the set and its deletions must still work with two
  // registrations of one class.
  result = service_->CreateSnapshotSet({kDisk0, kDisk1}, VSS_CTX_APP_ROLLBACK);
  ASSERT_EQ(result.result, S_OK) << result.message;
  std::string message;
  for (const ShadowCopy& copy : result.shadow_copies) {
    ASSERT_EQ(service_->DeleteShadowCopy(copy.id, message), S_OK);
    EXPECT_EQ(message, "deleted; the provider deleted the snapshot LUN");
  }
  EXPECT_TRUE(ArrayState().snapshots.empty());
}

TEST_F(SnapshotSetTest, AnUnreadableStoreFailsADeletionAndKeepsTheRecord) {
  const SetResult result = service_->CreateSnapshotSet({kDisk0}, VSS_CTX_APP_ROLLBACK);
  ASSERT_EQ(result.result, S_OK) << result.message;
  const VSS_ID id = result.shadow_copies[0].id;
  // Each store in turn is overwritten with text that cannot be parsed, while the other stays
  // intact.
  for (const char* store : {"registry.dat", "array.json"}) {
    SCOPED_TRACE(store);
    const std::filesystem::path file = root_.path() / store;
    const std::filesystem::path kept = root_.path() / "kept";
    // The intact file is kept aside and renamed back after the checks, so the next store is tested
    // with this one restored.
    std::filesystem::copy_file(file, kept, std::filesystem::copy_options::overwrite_existing);
    std::ofstream(file) << "damaged";
    std::string message;
    // The deletion must fail and say the shadow copy is kept, with its catalogue record still
    // present.
    EXPECT_TRUE(FAILED(service_->DeleteShadowCopy(id, message)));
    EXPECT_NE(message.find("the shadow copy is kept"), std::string::npos) << message;
    EXPECT_EQ(ReadCatalogue()->size(), 1u);
    std::filesystem::rename(kept, file);
  }
  // Neither failed deletion removed the array's snapshot, and with both stores restored the
  // deletion succeeds.
  EXPECT_EQ(ArrayState().snapshots.size(), 1u);
  std::string message;
  EXPECT_EQ(service_->DeleteShadowCopy(id, message), S_OK);
  EXPECT_EQ(message, "deleted; the provider deleted the snapshot LUN");
}

// LUN 1 of two arrays whose ids the make's first identity formula mixed
// into one name: the host sees two volumes, and one set takes each LUN's
// snapshot on its own array.
TEST_F(SnapshotSetTest, LunsOnceAlikeAreTwoVolumesAndTwoSnapshots) {
  // Shares its low three bytes with kArray and differs in the upper ones.
  constexpr std::uint64_t kOther = 0xAA00000000667788;
  World([](emulator::EmulatorState& state) {
    emulator::AddArray(state, {kOther, "Vosk-B", true, {}});
    emulator::AddVolumeGroup(state, kOther, 1, 4096);
    emulator::LunDefinition lun;
    lun.system_id = kOther;
    lun.volume_group = 1;
    // Placed at position 2, the new LUN becomes disk 3 on the host, named by other_disk.
    lun.position = emulator::HostPosition{2, 0, 0, std::nullopt};
    emulator::AddLun(state, lun);
  });
  const std::string other_disk = "\\\\.\\physicaldrive3";
  win32::SetHostDiskSource(emulator::EmulatedHostDisks);
  const win32::HostView host = win32::HostView::Now();
  ASSERT_NE(host.FindVolumeOfDisk(0), nullptr);
  ASSERT_NE(host.FindVolumeOfDisk(3), nullptr);
  // The two LUNs give two volumes with different names.
  EXPECT_NE(host.FindVolumeOfDisk(0)->name, host.FindVolumeOfDisk(3)->name);

  const SetResult result = service_->CreateSnapshotSet({kDisk0, other_disk}, VSS_CTX_APP_ROLLBACK);
  ASSERT_EQ(result.result, S_OK) << result.message;
  ASSERT_EQ(result.shadow_copies.size(), 2u);
  const emulator::EmulatorState world = emulator::CurrentArrayEmulator().Snapshot();
  // Each array holds one snapshot, of its own LUN 1.
  for (const std::uint64_t system_id : {kArray, kOther}) {
    const emulator::Array& array = *world.FindArray(system_id);
    ASSERT_EQ(array.snapshots.size(), 1u) << std::hex << system_id;
    EXPECT_EQ(array.snapshots[0].source_lun, 1u);
  }
}

// Two processes delete the same shadow copy at once: one deletes it, its
// snapshot and the provider's record; the other finds no such shadow copy.
TEST_F(SnapshotSetTest, TwoProcessesDeletingOneShadowCopyDeleteItOnce) {
  const SetResult made = service_->CreateSnapshotSet({kDisk0}, VSS_CTX_APP_ROLLBACK);
  ASSERT_EQ(made.result, S_OK);
  const VSS_ID id = made.shadow_copies.at(0).id;
  std::vector<pid_t> deleters;
  for (int i = 0; i < 2; ++i) {
    // Each child inherits the service and deletes the same id at once.
    const pid_t deleter = ::fork();
    ASSERT_GE(deleter, 0);
    if (deleter == 0) {
      std::string message;
      // The child's exit code maps its result: 0 for S_OK, 1 for not found, 2 for any other code.
      const HRESULT hr = service_->DeleteShadowCopy(id, message);
      ::_exit(hr == S_OK ? 0 : hr == VSS_E_OBJECT_NOT_FOUND ? 1 : 2);
    }
    deleters.push_back(deleter);
  }
  std::vector<int> outcomes;
  for (const pid_t deleter : deleters) {
    int status = 0;
    ASSERT_EQ(::waitpid(deleter, &status, 0), deleter);
    ASSERT_TRUE(WIFEXITED(status));
    outcomes.push_back(WEXITSTATUS(status));
  }
  std::sort(outcomes.begin(), outcomes.end());
  // Sorted outcomes must be exactly one deletion and one not-found; two successes, or any other
  // code, fail.
  EXPECT_EQ(outcomes, (std::vector<int>{0, 1}));
  EXPECT_TRUE(ReadCatalogue()->empty());
  EXPECT_TRUE(ArrayState().snapshots.empty());
  UniqueHkey records;
  // If the provider's records key exists, index 0 answering ERROR_NO_MORE_ITEMS shows it holds no
  // values.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\VoskVss\\Snapshots", 0, KEY_READ,
                    records.out()) == ERROR_SUCCESS) {
    wchar_t name[64];
    DWORD chars = 64;
    EXPECT_EQ(RegEnumValueW(records.get(), 0, name, &chars, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
  }
}

TEST_F(SnapshotSetTest, ADeletionKilledMidwayKeepsItsRecord) {
  int ready[2];
  // The pipe carries one byte from the child: 1 if its set succeeded, 0 otherwise.
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t deleter = ::fork();
  if (deleter == 0) {
    // The child makes the set itself, then slows the array's snapshot delete by ten seconds so its
    // deletion stalls inside that command.
    const SetResult result = service_->CreateSnapshotSet({kDisk0}, VSS_CTX_APP_ROLLBACK);
    emulator::Fault slow;
    slow.kind = emulator::Fault::Kind::kLatency;
    slow.opcode = RSCC_OPCODE_OUT;
    slow.sub = RSCC_SUB_DELETE;  // the snapshot delete
    slow.latency_ms = 10000;
    World([&](emulator::EmulatorState& state) { state.faults.push_back(slow); });
    // The byte is sent only after the fault is in place, so the parent kills a child that is
    // deleting or about to.
    const char byte = result.result == S_OK ? 1 : 0;
    (void)!::write(ready[1], &byte, 1);
    std::string message;
    (void)service_->DeleteShadowCopy(result.shadow_copies.at(0).id, message);
    ::_exit(0);
  }
  char made = 0;
  ASSERT_EQ(::read(ready[0], &made, 1), 1);
  ASSERT_EQ(made, 1);
  // Half a second lets the child reach the slowed delete before it is killed.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ::kill(deleter, SIGKILL);
  ::waitpid(deleter, nullptr, 0);
  for (int fd : ready) ::close(fd);

  const auto catalogue = *ReadCatalogue();
  // The killed deletion left both the catalogue record and the array's snapshot.
  ASSERT_EQ(catalogue.size(), 1u);
  EXPECT_EQ(ArrayState().snapshots.size(), 1u);
  // This process's provider never made the set: it finds the snapshot in
  // the durable record the other process's provider left, and deletes it.
  World([](emulator::EmulatorState& state) { state.faults.clear(); });
  std::string message;
  // With the fault cleared, this deletion is not slowed.
  EXPECT_EQ(service_->DeleteShadowCopy(catalogue[0].id, message), S_OK);
  EXPECT_EQ(message, "deleted; the provider deleted the snapshot LUN");
  EXPECT_TRUE(ReadCatalogue()->empty());
  EXPECT_TRUE(ArrayState().snapshots.empty());
}

// Runs the service's clock twenty times faster than the real one.
class HurriedClock final : public VssClock {
 public:
  // Real time elapsed since construction counts twenty times over: 600 ms of real time reads as 12
  // s, past the 10 s hold limit.
  TimePoint Now() override { return start_ + 20 * (std::chrono::steady_clock::now() - start_); }

 private:
  // Fixed when the clock is built, so service time starts level with real time.
  const TimePoint start_ = std::chrono::steady_clock::now();
};

TEST_F(SnapshotSetTest, WritesHeldTooLongFailTheSet) {
  HurriedClock hurried;
  // Installs the hurried clock for this test's scope.
  ScopedVssClock clock(hurried);
  // The array is slow to take the snapshot, with the writes held: 600 ms,
  // twelve seconds of the service's.
  emulator::Fault slow;
  slow.kind = emulator::Fault::Kind::kLatency;
  slow.opcode = RSCC_OPCODE_OUT;
  slow.sub = RSCC_SUB_TAKE_REQUEST;
  slow.latency_ms = 600;
  slow.remaining = 1;
  World([&](emulator::EmulatorState& state) { state.faults.push_back(slow); });
  const SetResult result = service_->CreateSnapshotSet({kDisk0}, VSS_CTX_APP_ROLLBACK);
  EXPECT_EQ(result.result, VSS_E_HOLD_WRITES_TIMEOUT) << result.message;
  EXPECT_EQ(result.failed_call, "CommitSnapshots");
  // A reported hold above 10,000 ms is what fails the set.
  EXPECT_GT(result.hold_writes_milliseconds, 10000.0);
  EXPECT_TRUE(ReadCatalogue()->empty());
  EXPECT_TRUE(ArrayState().snapshots.empty());  // the abort deleted what was taken
}

// A VReplica snapshot waits for the array's readiness after the writes are
// let go: however long that takes, the writes are held for the take alone.
TEST_F(SnapshotSetTest, AVReplicaHandOverHoldsNoWrites) {
  HurriedClock hurried;
  ScopedVssClock clock(hurried);
  World([](emulator::EmulatorState& state) {
    state.FindArray(kArray)->timing.replication_checks = 1;  // 20 s of the service's
  });
  const SetResult result =
      service_->CreateSnapshotSet({kDisk0}, LONG{VSS_CTX_APP_ROLLBACK} | VSS_VOLSNAP_ATTR_PLEX);
  EXPECT_EQ(result.result, S_OK) << result.message;
  // The readiness wait falls outside the held time, so the hold stays under 10 s.
  EXPECT_LT(result.hold_writes_milliseconds, 10000.0);
  EXPECT_EQ(ReadCatalogue()->size(), 1u);
}

TEST_F(SnapshotSetTest, OneSetAtATimeAcrossProcesses) {
  // Another process in the middle of a set.
  LockHeldElsewhere other(SnapshotSetLockFile());
  // The lock must really be taken before the set is asked for.
  ASSERT_TRUE(other.held());
  EXPECT_EQ(service_->CreateSnapshotSet({kDisk0}, VSS_CTX_APP_ROLLBACK).result,
            VSS_E_SNAPSHOT_SET_IN_PROGRESS);
  other.Release();
  EXPECT_EQ(service_->CreateSnapshotSet({kDisk0}, VSS_CTX_APP_ROLLBACK).result, S_OK);
}

TEST_F(SnapshotSetTest, CatalogueSurvivesARestartAndAKilledWriter) {
  ASSERT_EQ(service_->CreateSnapshotSet({kDisk0}, VSS_CTX_APP_ROLLBACK).result, S_OK);
  // A new service reads the same durable catalogue, so the old one's record is still there.
  service_ = std::make_unique<VssService>(host_);
  ASSERT_EQ(ReadCatalogue()->size(), 1u);

  const pid_t writer = ::fork();
  if (writer == 0) {
    // The child rewrites the catalogue without end: each change copies the first entry with a new
    // Data1 and a 4000-character exposed_path, so every write is large, and trims to 50 by
    // dropping index 1, keeping the original at index 0.
    for (std::uint32_t i = 0;; ++i) {
      ChangeCatalogue([&](std::vector<ShadowCopy>& copies) {
        ShadowCopy copy = copies[0];
        copy.id.Data1 = i;
        copy.exposed_path = std::string(4000, 'x');
        copies.push_back(copy);
        if (copies.size() > 50) copies.erase(copies.begin() + 1);
        return true;
      });
    }
  }
  // Killing after 300 ms lands at an arbitrary point in a write.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ::kill(writer, SIGKILL);
  ::waitpid(writer, nullptr, 0);
  const auto copies = *ReadCatalogue();  // throws if torn
  ASSERT_GE(copies.size(), 1u);
  // The first record is the original and survives every rewrite.
  EXPECT_EQ(copies[0].original, kDisk0);
}

}  // namespace
}  // namespace vosk::vss
