// Taking, handing to replication, exporting and describing snapshots.
#include "com/task_allocator_faults.h"
#include "protocol/rscc_wire.h"
#include "protocol/sense.h"
#include "provider/snapshot/testing/provider_fixture.h"

namespace vosk::provider_testing {
namespace {

// Fixture with one array, kArrayA, holding three LUNs; luns_[0..2] are described as its LUNs 1 to
// 3, so the trace text "LUN 00000001" in the tests below stands for luns_[0].
class CommitTest : public ProviderTest {
 protected:
  void SetUp() override {
    ProviderTest::SetUp();
    AddArray(kArrayA, "Vosk-A", true, 3);
    World([](emulator::EmulatorState& state) {
      // Every LUN of kArrayA gets a snap_space of 1 << 30, which is 1073741824, before any set is
      // prepared; this runs after AddArray, so FindArray finds the array.
      for (auto& lun : state.FindArray(kArrayA)->luns) lun.snap_space = 1 << 30;
    });
    // Describe numbers the LUNs from 1, with i + 1, so they match the LUN numbers the array and
    // the trace use.
    for (std::uint32_t i = 0; i < 3; ++i) Describe(luns_[i], kArrayA, i + 1);
  }

  // Builds the source list from the first `count` entries of luns_ and asks the provider for their
  // targets; `count` must not exceed 3, and `destinations` must hold `count` entries.
  HRESULT Targets(LONG count, VDS_LUN_INFORMATION* destinations) {
    std::vector<VDS_LUN_INFORMATION> sources;
    for (LONG i = 0; i < count; ++i) sources.push_back(luns_[i].info());
    return hw_->GetTargetLuns(count, nullptr, sources.data(), destinations);
  }

  TestLun luns_[3];
};

TEST_F(CommitTest, OneSnapshotPerLunInRecordOrder) {
  PrepareSet({&luns_[0], &luns_[1], &luns_[2]});
  // Both are cleared after PrepareSet, so only the commit's own commands and trace lines are
  // checked.
  ClearCommands();
  ClearTrace();
  ASSERT_EQ(set_->CommitSnapshots(kSetId), S_OK);
  std::vector<std::uint8_t> taken;
  for (const auto& command : Commands()) {
    // Only OUT commands with the take subcode count; the first data-out byte of each is compared
    // below with the LUN numbers 1, 2 and 3, in the order PrepareSet was given.
    if (command.cdb[RSCC_CDB_OPCODE] == RSCC_OPCODE_OUT &&
        command.cdb[RSCC_CDB_SUB] == RSCC_SUB_TAKE_REQUEST)
      taken.push_back(command.data_out[0]);
  }
  EXPECT_EQ(taken, (std::vector<std::uint8_t>{1, 2, 3}));
  // For three LUNs that is six commands.
  EXPECT_EQ(Commands().size(), 6u);  // two steps each, nothing else
  // Tags count from 1 in record order, one done line per LUN.
  EXPECT_THAT(TraceOf("CommitSnapshots"),
              ElementsAre("take snapshot done, tag 00000001, LUN 00000001",
                          "take snapshot done, tag 00000002, LUN 00000002",
                          "take snapshot done, tag 00000003, LUN 00000003"));
  for (const SnapshotInfo& info : provider_->SnapshotRecords())
    EXPECT_EQ(info.nState, SNAPINFO_TAKEN);
  EXPECT_EQ(provider_->SnapshotSetState(), VSS_SS_COMMITTED);
  // In this build the array's snapshot carries no name, unlike the clock-named snapshots of the
  // Dravolin build.
  EXPECT_EQ(ArrayState().FindArray(kArrayA)->snapshots[0].name, "");
}

// Forwards every command to the emulated host, and tells the test of each
// before it goes.
class WatchedHost final : public scsi::ScsiHostWrapper {
 public:
  // The watcher is called with each CDB before the command is forwarded, so it sees the state as
  // it was just before the command ran.
  WatchedHost(scsi::ScsiHost& host, std::function<void(std::span<const std::uint8_t>)> watch)
      : ScsiHostWrapper(host), watch_(std::move(watch)) {}
  std::uint32_t PassThrough(const std::string& path, const scsi::ScsiAddress& address,
                            const scsi::PassThroughRequest& request,
                            scsi::PassThroughResult& result) override {
    watch_(request.cdb);
    return ScsiHostWrapper::PassThrough(path, address, request, result);
  }

 private:
  std::function<void(std::span<const std::uint8_t>)> watch_;
};

// While VSS holds the writes, the provider starts no I/O but its take
// commands: the trace lines of the commit reach the file once it returns.
TEST_F(CommitTest, NoTraceLineIsWrittenWhileWritesAreHeld) {
  PrepareSet({&luns_[0], &luns_[1], &luns_[2]});
  ClearTrace();
  std::vector<std::size_t> lines_at_each_take;
  WatchedHost watched(scsi_host_.host(), [&](std::span<const std::uint8_t> cdb) {
    // The size is checked before the subcode byte is read, so a short CDB is never indexed past
    // its end.
    if (cdb.size() > RSCC_CDB_SUB && cdb[0] == RSCC_OPCODE_OUT &&
        cdb[RSCC_CDB_SUB] == RSCC_SUB_TAKE_REQUEST) {
      lines_at_each_take.push_back(TraceLines().size());
    }
  });
  {
    // The override lasts only for the commit, so later calls go to the plain emulated host.
    const scsi::ScopedScsiHostOverride host(watched);
    ASSERT_EQ(set_->CommitSnapshots(kSetId), S_OK);
  }
  // A count of zero at each of the three takes means no trace line existed while any take was
  // sent; the three done lines appear only after the commit returns.
  EXPECT_EQ(lines_at_each_take, (std::vector<std::size_t>{0, 0, 0}));
  EXPECT_THAT(TraceOf("CommitSnapshots"),
              ElementsAre("take snapshot done, tag 00000001, LUN 00000001",
                          "take snapshot done, tag 00000002, LUN 00000002",
                          "take snapshot done, tag 00000003, LUN 00000003"));
}

TEST_F(CommitTest, AFailedTakeStopsTheSetAndTheAbortCleansUp) {
  PrepareSet({&luns_[0], &luns_[1], &luns_[2]});
  // With the argument 1, the trace below shows the first take done and the second failing.
  AddFault(StatusFault(RSCC_OPCODE_OUT, RSCC_SUB_TAKE_REQUEST, 1));
  ClearTrace();
  EXPECT_EQ(set_->CommitSnapshots(kSetId), VSS_E_PROVIDER_VETO);
  // The veto leaves the set COMMITTED; only AbortSnapshots moves it on.
  EXPECT_EQ(provider_->SnapshotSetState(), VSS_SS_COMMITTED);
  EXPECT_THAT(TraceOf("CommitSnapshots"),
              ElementsAre("take snapshot done, tag 00000001, LUN 00000001",
                          "take snapshot failed, 00000002"));
  EXPECT_EQ(ArrayState().FindArray(kArrayA)->snapshots.size(), 1u);  // the third was never asked
  // Abort removes the one snapshot that was taken and sets the state to ABORTED.
  EXPECT_EQ(set_->AbortSnapshots(kSetId), S_OK);
  EXPECT_EQ(provider_->SnapshotSetState(), VSS_SS_ABORTED);
  EXPECT_TRUE(ArrayState().FindArray(kArrayA)->snapshots.empty());
}

// The commit, while writes are held, only takes; a VReplica snapshot waits
// for the array's readiness and is handed over as it is exported.
TEST_F(CommitTest, VReplicaSnapshotsWaitForReadinessAndAreHandedOverAtTheirExport) {
  struct Case {
    const char* name;
    std::uint32_t not_ready_answers;
    std::size_t checks;
    bool timeout;
  };
  // In the first case the array answers "not ready" twice, so the third check succeeds: three
  // checks. In the second it never becomes ready, and the wait gives up after 299 checks.
  const Case cases[] = {{"ready at the third check", 2, 3, false},
                        {"never ready", 100000, 299, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World([&](emulator::EmulatorState& state) {
      state.FindArray(kArrayA)->timing.replication_checks = c.not_ready_answers;
      // replication_ms is set to 60000 in both cases.
      state.FindArray(kArrayA)->timing.replication_ms = 60000;
    });
    PrepareSet({&luns_[0]}, kVReplicaFlag);
    ClearCommands();
    ClearTrace();
    clock_.sleeps.clear();
    EXPECT_EQ(set_->CommitSnapshots(kSetId), S_OK);
    // The commit neither sleeps nor checks: all waiting for readiness happens later, in
    // GetTargetLuns.
    EXPECT_TRUE(clock_.sleeps.empty());
    EXPECT_EQ(CountCommands(RSCC_OPCODE_OUT, RSCC_SUB_REPLICATE_CHECK), 0u);
    ASSERT_EQ(set_->PostCommitSnapshots(kSetId, 1), S_OK);
    TestLun destination;
    ASSERT_EQ(Targets(1, &destination.info()), S_OK);
    // Only sleeps of 1000 are counted; their number equals the number of checks.
    EXPECT_EQ(std::count(clock_.sleeps.begin(), clock_.sleeps.end(), 1000u),
              static_cast<long>(c.checks));
    EXPECT_EQ(CountCommands(RSCC_OPCODE_OUT, RSCC_SUB_REPLICATE_CHECK), c.checks);
    // Each case hands its snapshot over exactly once.
    EXPECT_EQ(CountCommands(RSCC_OPCODE_OUT, RSCC_SUB_REPLICATE_DELETE), 1u);
    // After a timeout the exported snapshot carries tag 00000002, and a "snap timeout" line comes
    // before its export line.
    const std::string tag = c.timeout ? "00000002" : "00000001";
    std::vector<std::string> lines = {"take snapshot done, tag " + tag + ", LUN 00000001"};
    if (c.timeout) lines.push_back("snap timeout");
    lines.push_back("snapshot 11223344 / 55667788 exported from LUN 00000001, tag " + tag);
    EXPECT_THAT(TraceOf("CommitSnapshots"), ElementsAreArray(lines));
    const auto now = ArrayState();
    const auto& snapshots = now.FindArray(kArrayA)->snapshots;
    ASSERT_EQ(snapshots.size(), 1u);  // exported, until its replication ends
    EXPECT_TRUE(snapshots[0].replicated_at_ms.has_value());
    EXPECT_TRUE(snapshots[0].exported_lun.has_value());
    // The emulated array keeps its state from one case to the next, so its snapshots are cleared
    // before the next case.
    World([](emulator::EmulatorState& state) { state.FindArray(kArrayA)->snapshots.clear(); });
  }
}

TEST_F(CommitTest, ARefusedHandOverFailsItsTargetAndDeletesItsSnapshot) {
  // The fault has no count argument, so the hand-over is refused for the first LUN reached.
  AddFault(StatusFault(RSCC_OPCODE_OUT, RSCC_SUB_REPLICATE_DELETE));
  PrepareSet({&luns_[0], &luns_[1]}, kVReplicaFlag);
  ASSERT_EQ(set_->CommitSnapshots(kSetId), S_OK);
  ASSERT_EQ(set_->PostCommitSnapshots(kSetId, 2), S_OK);
  ClearTrace();
  TestLun destinations[2];
  VDS_LUN_INFORMATION infos[] = {destinations[0].info(), destinations[1].info()};
  // A refused hand-over makes GetTargetLuns return E_OUTOFMEMORY and write the single trace line
  // checked below.
  EXPECT_EQ(Targets(2, infos), E_OUTOFMEMORY);
  EXPECT_THAT(TraceOf("CommitSnapshots"),
              ElementsAre("There is not support Replicate and delete snapshot"));
  const auto state = ArrayState();
  const auto& snapshots = state.FindArray(kArrayA)->snapshots;
  ASSERT_EQ(snapshots.size(), 1u);  // the second LUN's, never reached
  // The snapshot that remains belongs to source LUN 2: the first LUN's snapshot was deleted after
  // its refusal, and the second LUN was never processed.
  EXPECT_EQ(snapshots[0].source_lun, 2u);
}

TEST_F(CommitTest, TargetDescribesTheSnapshotLunByteForByte) {
  PrepareSet({&luns_[0]});
  ASSERT_EQ(set_->CommitSnapshots(kSetId), S_OK);
  ASSERT_EQ(set_->PostCommitSnapshots(kSetId, 1), S_OK);
  TestLun destination;
  ClearTrace();
  ASSERT_EQ(Targets(1, &destination.info()), S_OK);

  const SnapshotInfo record = provider_->SnapshotRecords()[0];
  EXPECT_EQ(record.nState, SNAPINFO_EXPORTED);
  const std::uint32_t snap = record.nSnapId;
  const std::uint64_t wwn = ArrayState().FindArray(kArrayA)->FindLun(snap)->wwn;
  VDS_LUN_INFORMATION& info = destination.info();
  EXPECT_EQ(info.m_version, 1u);
  EXPECT_TRUE(IsEqualGUID(info.m_diskSignature, GUID_NULL));
  EXPECT_STREQ(info.m_szVendorId, "VOSK");
  EXPECT_STREQ(info.m_szProductId, "VSTOR ARRAY");
  char serial[17];
  // The serial is the WWN as 16 lowercase, zero-padded hex digits; for example, 0x1234 gives
  // "0000000000001234".
  std::snprintf(serial, sizeof serial, "%016llx", static_cast<unsigned long long>(wwn));
  EXPECT_STREQ(info.m_szSerialNumber, serial);
  EXPECT_EQ(info.m_cInterconnects, 0u);
  EXPECT_EQ(info.m_rgInterconnects, nullptr);
  ASSERT_EQ(info.m_deviceIdDescriptor.m_cIdentifiers, 2u);
  std::vector<std::uint8_t> wwn_le(8);
  // Low byte first: 0x0102030405060708 gives 08 07 06 05 04 03 02 01.
  for (int i = 0; i < 8; ++i) wwn_le[i] = static_cast<std::uint8_t>(wwn >> (8 * i));
  EXPECT_EQ(destination.IdentifierBytes(0), wwn_le);  // as the property record holds it
  // This is the same 12-byte layout as the source's vendor identifier in the later tests: eight
  // fixed bytes, then three zeros and the low byte of the snapshot id.
  EXPECT_EQ(destination.IdentifierBytes(1),
            (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0, 0, 0,
                                       static_cast<std::uint8_t>(snap)}));
  EXPECT_STREQ(luns_[0].info().m_szSerialNumber, "serial");  // the source is not changed
  char exported[80];
  // The snapshot id is printed as eight zero-padded hex digits, as the ExportSnapshot trace writes
  // it.
  std::snprintf(exported, sizeof exported, "snapshot %08x exported from LUN 00000001, tag 00000001",
                snap);
  EXPECT_THAT(TraceOf("ExportSnapshot"), ElementsAre(exported));
  // Only the full build traces the WWN update; there the WWN appears as lowercase hex without
  // padding.
  if (kFullSet) {
    EXPECT_THAT(TraceOf("GetTargetLuns"), ::testing::Contains(HasSubstr("Updating LUN WWN (" + [&] {
                  char text[20];
                  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(wwn));
                  return std::string(text);
                }() + ") to m_rgIdentifiers[0]")));
  }
}

TEST_F(CommitTest, AFailedExportEmptiesEveryDestination) {
  PrepareSet({&luns_[0], &luns_[1]});
  ASSERT_EQ(set_->CommitSnapshots(kSetId), S_OK);
  // With the argument 1, the second export fails while the first succeeds.
  AddFault(StatusFault(RSCC_OPCODE_IN, RSCC_SUB_EXPORT, 1));
  TestLun destinations[2];
  VDS_LUN_INFORMATION infos[2] = {destinations[0].info(), destinations[1].info()};
  ClearTrace();
  EXPECT_EQ(Targets(2, infos), VSS_E_PROVIDER_VETO);
  // Both destinations are left empty, including the first one, whose export succeeded.
  for (const VDS_LUN_INFORMATION& info : infos) {
    EXPECT_EQ(info.m_szVendorId, nullptr);
    EXPECT_EQ(info.m_deviceIdDescriptor.m_cIdentifiers, 0u);
  }
  // The records are not rolled back: LUN 1 stays EXPORTED and LUN 2 stays TAKEN.
  EXPECT_EQ(provider_->SnapshotRecords()[0].nState, SNAPINFO_EXPORTED);
  EXPECT_EQ(provider_->SnapshotRecords()[1].nState, SNAPINFO_TAKEN);
  EXPECT_THAT(TraceOf("GetTargetLuns"),
              ::testing::IsSupersetOf({"can't export snapshot, 00000002", "failed .."}));
}

// An identifier that holds no bytes, by its size or its pointer, is copied
// as one without bytes, in its place and of its kind.
TEST_F(CommitTest, AnIdentifierWithoutBytesIsCopiedWithoutBytes) {
  struct Case {
    const char* name;
    bool drop_block;  // the pointer is none, the size kept
  };
  // "size 0" has an empty byte vector. "no block" keeps a size of 4, but its block is freed and
  // its pointer is set to null below.
  for (const Case& c : {Case{"size 0", false}, Case{"no block", true}}) {
    SCOPED_TRACE(c.name);
    // Each round starts with a fresh set, so both rounds have a snapshot to export.
    ASSERT_EQ(set_->AbortSnapshots(kSetId), S_OK);
    PrepareSet({&luns_[0]});
    ASSERT_EQ(set_->CommitSnapshots(kSetId), S_OK);
    TestLun source, destination;
    source.Texts("VOSK", "VSTOR ARRAY", "0100", "serial");
    const std::vector<std::uint8_t> vosk = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66,
                                            0x77, 0x88, 0,    0,    0,    1};
    source.Identifiers({{VDSStorageIdTypeVendorSpecific, vosk},
                        {VDSStorageIdTypeEUI64, c.drop_block ? std::vector<std::uint8_t>(4, 9)
                                                             : std::vector<std::uint8_t>{}}});
    VDS_STORAGE_IDENTIFIER& empty = source.info().m_deviceIdDescriptor.m_rgIdentifiers[1];
    if (c.drop_block) {
      // The block was allocated with the COM task allocator, so it is freed with CoTaskMemFree
      // before the pointer is cleared.
      CoTaskMemFree(empty.m_rgbIdentifier);
      empty.m_rgbIdentifier = nullptr;
    }
    // The hand-made source is passed straight to GetTargetLuns, since Targets would only send
    // luns_.
    ASSERT_EQ(hw_->GetTargetLuns(1, nullptr, &source.info(), &destination.info()), S_OK);
    const VDS_STORAGE_DEVICE_ID_DESCRIPTOR& ids = destination.info().m_deviceIdDescriptor;
    ASSERT_EQ(ids.m_cIdentifiers, 2u);
    EXPECT_EQ(ids.m_rgIdentifiers[1].m_Type, VDSStorageIdTypeEUI64);
    EXPECT_EQ(ids.m_rgIdentifiers[1].m_CodeSet, VDSStorageIdCodeSetBinary);
    EXPECT_EQ(ids.m_rgIdentifiers[1].m_rgbIdentifier, nullptr);
    EXPECT_EQ(ids.m_rgIdentifiers[1].m_cbIdentifier, 0u);
    // The vendor-specific identifier in front is still copied byte for byte.
    EXPECT_EQ(destination.IdentifierBytes(0), vosk);
  }
}

TEST_F(CommitTest, ASecondIdentifierOfAnotherKindIsLeftAsItIs) {
  PrepareSet({&luns_[0]});
  ASSERT_EQ(set_->CommitSnapshots(kSetId), S_OK);
  TestLun source, destination;
  source.Texts("VOSK", "VSTOR ARRAY", "0100", "serial");
  std::vector<std::uint8_t> naa(8, 0x50),
      vosk = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0, 0, 0, 1};
  source.Identifiers(
      {{VDSStorageIdTypeVendorSpecific, vosk}, {VDSStorageIdTypeEUI64, {9, 9, 9, 9, 9, 9, 9, 9}}});
  ClearTrace();
  // The second identifier is an 8-byte EUI64, not a WWN, and it is expected to come through
  // unchanged.
  ASSERT_EQ(hw_->GetTargetLuns(1, nullptr, &source.info(), &destination.info()), S_OK);
  EXPECT_EQ(destination.IdentifierBytes(0), vosk);  // not a WWN: unchanged
  EXPECT_EQ(destination.IdentifierBytes(1), (std::vector<std::uint8_t>{9, 9, 9, 9, 9, 9, 9, 9}));
  // A new serial of 16 characters is still written.
  EXPECT_EQ(std::strlen(destination.info().m_szSerialNumber), 16u);
  if (kFullSet) {
    EXPECT_THAT(
        TraceOf("GetTargetLuns"),
        ::testing::Contains("(CodeSet=1, Type=2, cbIdentifier=8, sizeof(SystemId+SnapId)=12)"));
  }
}

TEST_F(CommitTest, EveryAllocationFailureOfTheCopyIsReported) {
  PrepareSet({&luns_[0]});
  ASSERT_EQ(set_->CommitSnapshots(kSetId), S_OK);
  // The copy needs four texts, the identifier array, two identifiers, then
  // the new serial number: eight allocations.
  for (int successes = 0; successes < 8; ++successes) {
    SCOPED_TRACE(successes);
    // Each round takes a fresh snapshot to export.
    ASSERT_EQ(set_->AbortSnapshots(kSetId), S_OK);
    PrepareSet({&luns_[0]});
    ASSERT_EQ(set_->CommitSnapshots(kSetId), S_OK);
    TestLun destination;
    HRESULT result;
    {
      // The allocator lets `successes` allocations succeed and fails the next one. With 0 the
      // first text fails; with 7 the new serial number fails. failures() being 1 shows that
      // exactly one allocation failed.
      com::ScopedTaskAllocatorFailure failure(successes);
      result = Targets(1, &destination.info());
      EXPECT_EQ(failure.failures(), 1);
    }
    // Whatever step fails, the result is E_OUTOFMEMORY and the destination's text, serial and
    // identifier pointers are all null.
    EXPECT_EQ(result, E_OUTOFMEMORY);
    EXPECT_EQ(destination.info().m_szVendorId, nullptr);
    EXPECT_EQ(destination.info().m_szSerialNumber, nullptr);
    EXPECT_EQ(destination.info().m_deviceIdDescriptor.m_rgIdentifiers, nullptr);
    EXPECT_THAT(TraceOf("GetTargetLuns"), ::testing::Contains("failed to copy LUN info, 00000001"));
    ClearTrace();
  }
}

TEST_F(CommitTest, TheWaitForASnapshotEnds) {
  PrepareSet({&luns_[0]});
  ASSERT_EQ(set_->CommitSnapshots(kSetId), S_OK);
  TestLun first, again;
  ASSERT_EQ(Targets(1, &first.info()), S_OK);
  ClearTrace();
  clock_.sleeps.clear();
  // A record that is already exported is refused at once, with no sleep, and the trace reports its
  // state.
  EXPECT_EQ(Targets(1, &again.info()),
            VSS_E_PROVIDER_VETO);  // exported already: nothing to wait for
  EXPECT_THAT(clock_.sleeps, IsEmpty());
  EXPECT_THAT(TraceOf("ExportSnapshot"), ElementsAre("invalid state 4 of LUN 00000001"));

  // A second set, for luns_[1], which is LUN 2, is committed.
  PrepareSet({&luns_[1]});
  ASSERT_EQ(set_->CommitSnapshots(kSetId), S_OK);
  World([](emulator::EmulatorState& state) {  // the array stops finishing snapshots
    // The array's tasks are given 1000000 polls each, so they do not finish during the wait.
    for (auto& task : state.FindArray(kArrayA)->tasks) task.polls_left = 1000000;
  });
  ClearTrace();
  clock_.sleeps.clear();
  TestLun stuck;
  std::vector<VDS_LUN_INFORMATION> source = {luns_[1].info()};
  // The call is made directly, because Targets always sends luns_[0].
  EXPECT_EQ(hw_->GetTargetLuns(1, nullptr, source.data(), &stuck.info()), VSS_E_PROVIDER_VETO);
  // The wait gives up after 5999 sleeps and vetoes, with the "not finished in time" line.
  EXPECT_EQ(clock_.sleeps.size(), 5999u);
  EXPECT_THAT(TraceOf("GetTargetLuns"),
              ::testing::Contains("snapshot not finished in time, 00000002"));
}

}  // namespace
}  // namespace vosk::provider_testing
