// Snapshot LUNs after the set: attaching, recognising arriving disks,
// deleting an empty one; and a whole set over two arrays.
#include "base/event_log_file.h"
#include "com/task_allocator_faults.h"
#include "protocol/rscc_wire.h"
#include "provider/snapshot/provider_messages.h"
#include "provider/snapshot/snapshot_store.h"
#include "provider/snapshot/testing/provider_fixture.h"
#include "unique_hkey.h"

namespace vosk::provider_testing {
namespace {

// Array A gets two LUNs, each with 1 << 30 bytes of snapshot space. luns_ are the source LUNs, and
// targets_ receive the destination records from GetTargetLuns.
class ImportTest : public ProviderTest {
 protected:
  void SetUp() override {
    ProviderTest::SetUp();
    AddArray(kArrayA, "Vosk-A", false, 2);
    World([](emulator::EmulatorState& state) {
      for (auto& lun : state.FindArray(kArrayA)->luns) lun.snap_space = 1 << 30;
    });
    Describe(luns_[0], kArrayA, 1);
    Describe(luns_[1], kArrayA, 2);
  }

  // A complete set of `count` LUNs with their destination records.
  void CompleteSet(int count) {
    // Takes the first count source LUNs in order, so CompleteSet(1) snapshots only LUN 1.
    std::vector<TestLun*> luns;
    for (int i = 0; i < count; ++i) luns.push_back(&luns_[i]);
    PrepareSet(luns);
    ASSERT_EQ(set_->CommitSnapshots(kSetId), S_OK);
    // Post-commit is told how many snapshots the set holds, which must equal count.
    ASSERT_EQ(set_->PostCommitSnapshots(kSetId, count), S_OK);
    std::vector<VDS_LUN_INFORMATION> sources, destinations;
    for (int i = 0; i < count; ++i) {
      sources.push_back(luns_[i].info());
      destinations.push_back(targets_[i].info());
    }
    // Sources and destinations are passed as parallel arrays: destination i describes the snapshot
    // of source i.
    ASSERT_EQ(hw_->GetTargetLuns(count, nullptr, sources.data(), destinations.data()), S_OK);
    // The vector holds copies, so the filled records are moved back into targets_, which then own
    // their allocated memory.
    for (int i = 0; i < count; ++i) targets_[i].info() = destinations[i];
  }

  // The disk of a snapshot LUN as it arrives: [WWN, vendor identifier] from its
  // own VPD page, and an interconnect.
  void Arriving(TestLun& disk, std::uint32_t snap) {
    // The disk takes the WWN that the emulator gave the snapshot LUN, just as a real arriving
    // snapshot disk would.
    TestLun::ArrayLun(disk, kArrayA, snap, ArrayState().FindArray(kArrayA)->FindLun(snap)->wwn);
  }

  // The snapshot id in the provider's index-th in-memory record; with one LUN per set, index 0 is
  // the set's only snapshot.
  std::uint32_t SnapOf(int index) { return provider_->SnapshotRecords()[index].nSnapId; }

  TestLun luns_[2];
  TestLun targets_[2];
};

TEST_F(ImportTest, LocateAttachesEachSnapshotLun) {
  CompleteSet(2);
  VDS_LUN_INFORMATION infos[] = {targets_[0].info(), targets_[1].info()};
  // Clearing the trace first leaves only the lines LocateLuns itself writes.
  ClearTrace();
  ASSERT_EQ(hw_->LocateLuns(2, infos), S_OK);
  const auto array = *ArrayState().FindArray(kArrayA);
  EXPECT_TRUE(array.snapshots[0].attached);
  EXPECT_TRUE(array.snapshots[1].attached);
  char line[80];
  std::snprintf(line, sizeof line,
                "success to attaching address (SystemId=1122334455667788, LunId=%x)", SnapOf(0));
  // The success line is a full-trace line, so it must appear exactly once when full tracing is
  // built and not at all otherwise.
  EXPECT_THAT(TraceOf("LocateLuns"), ::testing::Contains(line).Times(kFullSet ? 1 : 0));
}

TEST_F(ImportTest, LocateStopsAtALunWithoutExportedRecord) {
  CompleteSet(1);
  // The second entry is source LUN 2, which has no exported record, so the call fails at index 1.
  VDS_LUN_INFORMATION infos[] = {targets_[0].info(), luns_[1].info()};
  ClearTrace();
  EXPECT_EQ(hw_->LocateLuns(2, infos), VSS_E_PROVIDER_VETO);
  // The snapshot attached at index 0 stays attached after the later failure.
  EXPECT_TRUE(ArrayState().FindArray(kArrayA)->snapshots[0].attached);
  EXPECT_THAT(TraceOf("LocateLuns"), ::testing::Contains("can't get snapshot ID, 00000002"));
}

TEST_F(ImportTest, ArrivingSnapshotDiskIsRecognisedAndRewritten) {
  CompleteSet(1);
  TestLun disk;
  Arriving(disk, SnapOf(0));
  BOOL supported = FALSE;
  ClearTrace();
  ASSERT_EQ(hw_->FillInLunInfo(nullptr, &disk.info(), &supported), S_OK);
  EXPECT_TRUE(supported);
  VDS_LUN_INFORMATION& info = disk.info();
  // 1 is the version FillIn writes through VER_VDS_LUN_INFORMATION.
  EXPECT_EQ(info.m_version, 1u);
  EXPECT_EQ(info.m_DeviceType, 0);
  EXPECT_TRUE(info.m_bCommandQueueing);
  EXPECT_TRUE(IsEqualGUID(info.m_diskSignature, GUID_NULL));
  EXPECT_EQ(info.m_cInterconnects, 0u);
  // The same identity as the destination record of GetTargetLuns.
  EXPECT_EQ(disk.IdentifierBytes(0), targets_[0].IdentifierBytes(0));
  EXPECT_EQ(disk.IdentifierBytes(1), targets_[0].IdentifierBytes(1));
  EXPECT_STREQ(info.m_szSerialNumber, targets_[0].info().m_szSerialNumber);
  char key[60];
  // The worded trace writes the long form under full tracing and the short "LUN:" form otherwise.
  if (kFullSet) {
    std::snprintf(key, sizeof key, "ullSystemId=1122334455667788, nSnapId=%08x", SnapOf(0));
  } else {
    std::snprintf(key, sizeof key, "LUN: %08x", SnapOf(0));
  }
  std::vector<std::string> lines = FullOnly({"start"});
  lines.push_back(key);
  if (kFullSet) {
    // Full tracing writes more lines in between, so only the first, second and last lines are
    // checked.
    const auto trace = TraceOf("FillInLunInfo");
    EXPECT_EQ(trace.front(), "start");
    EXPECT_EQ(trace[1], key);
    EXPECT_EQ(trace.back(), "end");
  } else {
    // Without full tracing, the whole trace must be exactly the expected lines.
    EXPECT_THAT(TraceOf("FillInLunInfo"), ElementsAreArray(lines));
  }
}

TEST_F(ImportTest, DisksThatAreNotSnapshotLunsAreLeftAsTheyCame) {
  CompleteSet(1);
  TestLun foreign;
  // A foreign disk whose only identifier is an FCPH name, so it carries no Vosk LUN id at all.
  foreign.Texts("ATA", "LOCAL DISK", "1", "s");
  foreign.Identifiers({{VDSStorageIdTypeFCPHName, std::vector<std::uint8_t>(8, 7)}});
  TestLun source;
  // The source LUN carries a Vosk id, but no exported record matches it, so it fails at the next
  // check.
  Describe(source, kArrayA, 1);  // the source LUN carries its own id
  struct Case {
    const char* name;
    TestLun* disk;
    std::string line;
  };
  const Case cases[] = {{"another vendor's disk", &foreign, "can't get LUN IDs"},
                        {"a source LUN", &source, "can't get source LUN, 00000001"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearTrace();
    // supported starts TRUE to prove that FillInLunInfo resets it to FALSE.
    BOOL supported = TRUE;
    const std::vector<std::uint8_t> before = c.disk->IdentifierBytes(0);
    ASSERT_EQ(hw_->FillInLunInfo(nullptr, &c.disk->info(), &supported), S_OK);
    EXPECT_FALSE(supported);
    EXPECT_THAT(TraceOf("FillInLunInfo"), ::testing::Contains(c.line));
    EXPECT_EQ(c.disk->IdentifierBytes(0), before);
    // Interconnects come back as they arrived: one on the described source, none on the foreign
    // disk.
    EXPECT_EQ(c.disk->info().m_cInterconnects, c.disk == &source ? 1u : 0u);
  }
}

TEST_F(ImportTest, SnapshotDiskWhoseFirstIdentifierIsNoWwnIsStillRecognised) {
  CompleteSet(1);
  TestLun disk;
  disk.Texts("VOSK", "VSTOR ARRAY", "0100", "s");
  const std::uint32_t snap = SnapOf(0);
  std::vector<std::uint8_t> vosk = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66,
                                    0x77, 0x88, 0,    0,    0,    static_cast<std::uint8_t>(snap)};
  disk.Identifiers(
      {{VDSStorageIdTypeEUI64, {1, 2, 3, 4, 5, 6, 7, 8}}, {VDSStorageIdTypeVendorSpecific, vosk}});
  BOOL supported = FALSE;
  ClearTrace();
  ASSERT_EQ(hw_->FillInLunInfo(nullptr, &disk.info(), &supported), S_OK);
  EXPECT_TRUE(supported);
  // The EUI64 identifier stays first and unchanged, even though the disk is recognised.
  EXPECT_EQ(disk.IdentifierBytes(0), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  char line[60];
  std::snprintf(line, sizeof line, "WWN not matched for snap %08x", snap);
  EXPECT_THAT(TraceOf("FillInLunInfo"), ::testing::Contains(line));
}

TEST_F(ImportTest, FullAllocatorLeavesTheArrivingRecordUntouched) {
  CompleteSet(1);
  TestLun disk;
  Arriving(disk, SnapOf(0));
  const std::vector<std::uint8_t> before = disk.IdentifierBytes(0);
  BOOL supported = TRUE;
  {
    // While this object is in scope, the task allocator fails, so ApplySnapshotIdentity cannot
    // hold the new serial number.
    com::ScopedTaskAllocatorFailure failure(0);
    EXPECT_EQ(hw_->FillInLunInfo(nullptr, &disk.info(), &supported), E_OUTOFMEMORY);
  }
  // FillInLunInfo set supported to FALSE before the allocation failed, and nothing set it back.
  EXPECT_FALSE(supported);
  EXPECT_EQ(disk.IdentifierBytes(0), before);
  // "serial" is the serial number the disk arrived with; it has not been replaced.
  EXPECT_STREQ(disk.info().m_szSerialNumber, "serial");
  EXPECT_EQ(disk.info().m_cInterconnects, 1u);
}

TEST_F(ImportTest, EmptySnapshotLunIsDeletedOnce) {
  CompleteSet(1);
  VDS_LUN_INFORMATION info = targets_[0].info();
  ClearTrace();
  // The first call deletes the snapshot and returns the record to the prepared state.
  EXPECT_EQ(hw_->OnLunEmpty(nullptr, &info), S_OK);
  EXPECT_TRUE(ArrayState().FindArray(kArrayA)->snapshots.empty());
  EXPECT_EQ(provider_->SnapshotRecords()[0].nState, SNAPINFO_PREPARED);
  char line[60];
  std::snprintf(line, sizeof line, "can't get source LUN, %08x", SnapOf(0));
  // The exported record is gone now, so a second call for the same disk vetoes.
  EXPECT_EQ(hw_->OnLunEmpty(nullptr, &info), VSS_E_PROVIDER_VETO);
  // The veto writes only the source-LUN trace line; no delete is attempted.
  EXPECT_THAT(TraceOf("OnLunEmpty"), ElementsAre(line));
}

// A snapshot LUN of an earlier set, of another provider object or of a
// process gone since, is found in the durable records: the snapshot is
// deleted and its record goes. A record not to be trusted deletes nothing.
TEST_F(ImportTest, EmptyLunOfAnEarlierSetOrProcessIsDeletedFromItsRecord) {
  using vosk::provider::DurableSnapshot;
  using vosk::provider::RecordLookup;
  // Reads the same registry key in which GetTargetLuns writes durable records.
  const vosk::provider::SnapshotStore store(kDefaultRecordsKey);
  const struct {
    const char* row;
    // Runs after the set is complete, with the snapshot LUN's number, to damage the record or the
    // array before the deletion.
    std::function<void(std::uint32_t snapshot_lun)> change;  // after the set, before OnLunEmpty
    // When true, the deletion goes through a new provider object that holds no in-memory records.
    bool other_object;
    HRESULT expected;
    std::size_t deletes;
    std::size_t snapshots_left;
    const char* trace;  // in a line, with %08x for the snapshot LUN
    RecordLookup record_after;
    // The event ids expected from OnLunEmpty, in the order it writes them; empty means no event at
    // all.
    std::vector<std::uint32_t> events;  // the ids OnLunEmpty reports, in order
  } rows[] = {
      {"an earlier set of this object",
       [](std::uint32_t) {},
       false,
       S_OK,
       1,
       0,
       "OnLunEmpty:: delete snapshot done, (LunId=00000001, SnapTag=",
       RecordLookup::kAbsent,
       {}},
      {"another object, as in a later process",
       [](std::uint32_t) {},
       true,
       S_OK,
       1,
       0,
       "OnLunEmpty:: delete snapshot done, (LunId=00000001, SnapTag=",
       RecordLookup::kAbsent,
       {}},
      {"a snapshot the array lost",
       [this](std::uint32_t) {
         // The array has already lost the snapshot. The deletion still succeeds and the record is
         // removed, with the trace noting the snapshot's absence.
         World([](emulator::EmulatorState& state) { state.FindArray(kArrayA)->snapshots.clear(); });
       },
       true,
       S_OK,
       1,
       0,
       "of LUN 00000001 is no longer on the array",
       RecordLookup::kAbsent,
       {}},
      {"a damaged record",
       [&](std::uint32_t snapshot_lun) {
         UniqueHkey key;
         ASSERT_EQ(
             RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDefaultRecordsKey, 0, KEY_SET_VALUE, key.out()),
             ERROR_SUCCESS);
         // A four-byte value under the record's name is too short to be a record, so the store
         // reports it as damaged.
         const BYTE shortened[4] = {1, 2, 3, 4};
         ASSERT_EQ(
             RegSetValueExW(key.get(),
                            vosk::provider::DurableSnapshotName(kArrayA, snapshot_lun).c_str(), 0,
                            REG_BINARY, shortened, sizeof shortened),
             ERROR_SUCCESS);
       },
       true,
       VSS_E_PROVIDER_VETO,
       0,
       1,
       "OnLunEmpty: record of snapshot LUN %08x is damaged, not used",
       RecordLookup::kDamaged,
       {MSG_RECORD_DAMAGED, MSG_LUN_NOT_IDENTIFIED}},
      {"no record",
       [&](std::uint32_t snapshot_lun) {
         // With the durable record removed, nothing at all identifies the snapshot LUN.
         ASSERT_EQ(store.Remove(kArrayA, snapshot_lun), ERROR_SUCCESS);
       },
       true,
       VSS_E_PROVIDER_VETO,
       0,
       1,
       "can't get source LUN, %08x",
       RecordLookup::kAbsent,
       {MSG_LUN_NOT_IDENTIFIED}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    // Each row starts from an array with no snapshots and no snapshot LUNs, and with room for
    // eight snapshots per LUN. That way each row's set exports its snapshot afresh.
    World([](emulator::EmulatorState& state) {
      auto& array = *state.FindArray(kArrayA);
      array.snapshots.clear();
      std::erase_if(array.luns,
                    [](const emulator::Lun& lun) { return lun.snapshot_of.has_value(); });
      for (auto& lun : array.luns) lun.avail_snaps = 8;
    });
    CompleteSet(1);
    const std::uint32_t snapshot_lun = *ArrayState().FindArray(kArrayA)->snapshots[0].exported_lun;
    DurableSnapshot recorded;
    // GetTargetLuns wrote a durable record naming source LUN 1 and the set's id.
    ASSERT_EQ(store.Find(kArrayA, snapshot_lun, recorded), RecordLookup::kFound);
    EXPECT_EQ(recorded.lun_id, 1u);
    EXPECT_TRUE(IsEqualGUID(recorded.set_id, kSetId));
    VDS_LUN_INFORMATION info = targets_[0].info();
    // The object forgets the set: a new one begins on another LUN.
    VDS_LUN_INFORMATION second[] = {luns_[1].info()};
    // Beginning and aborting another set makes this object forget the exported record. After that,
    // only the durable record can identify the snapshot LUN.
    ASSERT_EQ(hw_->BeginPrepareSnapshot(kOtherSetId, kSnapshotId, 0, 1, nullptr, second), S_OK);
    ASSERT_EQ(set_->AbortSnapshots(kOtherSetId), S_OK);
    r.change(snapshot_lun);
    ClearCommands();
    ClearTrace();
    // Clearing the commands, the trace and the log leaves only what the deletion itself produces.
    std::filesystem::remove(ApplicationLogPath());
    ComPtr<IVssHardwareSnapshotProvider> deleter = hw_;
    if (r.other_object) {
      ComPtr<CVoskProvider> other;
      *other.put() = new CVoskProvider();
      other->AddRef();
      ASSERT_EQ(other.QueryInterfaceTo(IID_IVssHardwareSnapshotProvider, deleter), S_OK);
    }
    EXPECT_EQ(deleter->OnLunEmpty(nullptr, &info), r.expected);
    EXPECT_EQ(CountCommands(RSCC_OPCODE_OUT, RSCC_SUB_DELETE), r.deletes);
    EXPECT_EQ(ArrayState().FindArray(kArrayA)->snapshots.size(), r.snapshots_left);
    char trace[160];
    // Rows whose trace line has no %08x format it unchanged.
    std::snprintf(trace, sizeof trace, r.trace, snapshot_lun);
    const auto lines = TraceLines();
    // A row's line only has to occur somewhere in the full trace, as a substring of some line.
    EXPECT_NE(std::find_if(
                  lines.begin(), lines.end(),
                  [&](const std::string& line) { return line.find(trace) != std::string::npos; }),
              lines.end())
        << trace << " in " << ::testing::PrintToString(lines);
    // A successful deletion removes the record; a damaged record is left in place, still reported
    // as damaged.
    EXPECT_EQ(store.Find(kArrayA, snapshot_lun, recorded), r.record_after);
    std::size_t skipped = 0;
    std::vector<std::uint32_t> events;
    for (const LoggedEvent& event : ReadApplicationLog(skipped)) events.push_back(event.event_id);
    EXPECT_EQ(events, r.events);
  }
}

TEST_F(ImportTest, AFailedDeleteStillForgetsTheSnapshot) {
  CompleteSet(1);
  emulator::Fault refuse;
  refuse.kind = emulator::Fault::Kind::kStatus;
  refuse.opcode = RSCC_OPCODE_OUT;
  refuse.sub = RSCC_SUB_DELETE;
  // Only the next delete command fails; the fault is used up after one.
  refuse.remaining = 1;
  refuse.status = 0x08;
  AddFault(refuse);
  VDS_LUN_INFORMATION info = targets_[0].info();
  ClearTrace();
  EXPECT_EQ(hw_->OnLunEmpty(nullptr, &info), VSS_E_PROVIDER_VETO);
  // The record returns to the prepared state even though the array refused the delete.
  EXPECT_EQ(provider_->SnapshotRecords()[0].nState, SNAPINFO_PREPARED);
  EXPECT_THAT(TraceOf("DeleteSnapshot"),
              ElementsAre("delete snapshot 00000001 of LUN 00000001 failed"));
  EXPECT_THAT(TraceOf("OnLunEmpty"), ElementsAre("failed to delete snapshot, 00000001"));
}

// The whole VSS call order for a set of two LUNs on two arrays.
TEST_F(ProviderTest, SetOverTwoArraysEndToEnd) {
  // Each array gets a single LUN, and only that LUN gets snapshot space.
  AddArray(kArrayA, "Vosk-A", false, 1, 0);
  AddArray(kArrayB, "Vosk-B", false, 1, 1);
  World([](emulator::EmulatorState& state) {
    for (auto& array : state.arrays) array.luns[0].snap_space = 1 << 30;
  });
  TestLun on_a, on_b;
  Describe(on_a, kArrayA, 1);
  Describe(on_b, kArrayB, 1);

  ASSERT_EQ(notify_->OnLoad(nullptr), S_OK);
  VDS_LUN_INFORMATION volume_a[] = {on_a.info()}, volume_b[] = {on_b.info()};
  BOOL supported = FALSE;
  // VSS asks about the volumes one at a time; the last check leaves the
  // links of the walk up to array B, which includes A.
  ASSERT_EQ(hw_->AreLunsSupported(1, 0x9, nullptr, volume_a, &supported), S_OK);
  ASSERT_TRUE(supported);
  ASSERT_EQ(hw_->AreLunsSupported(1, 0x9, nullptr, volume_b, &supported), S_OK);
  ASSERT_TRUE(supported);
  // Both volumes join the same set id, one call per array.
  ASSERT_EQ(hw_->BeginPrepareSnapshot(kSetId, kSnapshotId, 0x9, 1, nullptr, volume_a), S_OK);
  ASSERT_EQ(hw_->BeginPrepareSnapshot(kSetId, kSnapshotId, 0x9, 1, nullptr, volume_b), S_OK);
  ASSERT_EQ(set_->EndPrepareSnapshots(kSetId), S_OK);
  ASSERT_EQ(set_->PreCommitSnapshots(kSetId), S_OK);
  ASSERT_EQ(set_->CommitSnapshots(kSetId), S_OK);
  ASSERT_EQ(set_->PostCommitSnapshots(kSetId, 2), S_OK);
  ASSERT_EQ(set_->PreFinalCommitSnapshots(kSetId), S_OK);
  ASSERT_EQ(set_->PostFinalCommitSnapshots(kSetId), S_OK);
  TestLun targets[2];
  VDS_LUN_INFORMATION sources[] = {on_a.info(), on_b.info()};
  VDS_LUN_INFORMATION destinations[] = {targets[0].info(), targets[1].info()};
  // One GetTargetLuns call covers both arrays; LocateLuns then attaches both snapshot LUNs.
  ASSERT_EQ(hw_->GetTargetLuns(2, nullptr, sources, destinations), S_OK);
  ASSERT_EQ(hw_->LocateLuns(2, destinations), S_OK);

  const auto records = provider_->SnapshotRecords();
  ASSERT_EQ(records.size(), 2u);
  // After export, every in-memory record is in the exported state.
  for (const SnapshotInfo& record : records) EXPECT_EQ(record.nState, SNAPINFO_EXPORTED);
  const auto state = ArrayState();
  for (const auto& array : state.arrays) {
    SCOPED_TRACE(array.name);
    ASSERT_EQ(array.snapshots.size(), 1u);
    EXPECT_TRUE(array.snapshots[0].exported_lun.has_value());
    EXPECT_TRUE(array.snapshots[0].attached);
  }
  EXPECT_EQ(state.paths.size(), 4u);  // both snapshot LUNs are disks of the host now

  for (VDS_LUN_INFORMATION& destination : destinations) {
    // Each snapshot LUN's empty notice deletes its own array's snapshot.
    ASSERT_EQ(hw_->OnLunEmpty(nullptr, &destination), S_OK);
  }
  for (const auto& array : ArrayState().arrays) EXPECT_TRUE(array.snapshots.empty());
  // Moves the destination records back so the TestLuns free their memory.
  for (int i = 0; i < 2; ++i) targets[i].info() = destinations[i];
  ASSERT_EQ(notify_->OnUnload(FALSE), S_OK);
}

}  // namespace
}  // namespace vosk::provider_testing
