// LUN support checks and preparation against the emulated array.
#include <optional>

#include "protocol/rscc_wire.h"
#include "provider/snapshot/testing/provider_fixture.h"
#include "scsi/scsi_host.h"
#include "testing/failing_new.h"

namespace vosk::provider_testing {
namespace {

// The process's SCSI host, except that once the array has answered a given
// command (opcode, sub-command and parameter 2) every later C++ allocation
// of the process fails, until Disarm.
class AllocationsFailAfter final : public scsi::ScsiHostWrapper {
 public:
  // The wrapped host is the one current when this object is made. The test then installs this
  // object in its place with ScopedScsiHostOverride.
  AllocationsFailAfter(std::uint8_t opcode, std::uint8_t sub, std::uint32_t parameter2)
      : ScsiHostWrapper(scsi::CurrentScsiHost()),
        opcode_(opcode),
        sub_(sub),
        parameter2_(parameter2) {}

  std::uint32_t PassThrough(const std::string& path, const scsi::ScsiAddress& address,
                            const scsi::PassThroughRequest& request,
                            scsi::PassThroughResult& result) override {
    // The command is forwarded first, so the matched command itself completes and only the
    // allocations that follow fail.
    const std::uint32_t error = ScsiHostWrapper::PassThrough(path, address, request, result);
    const auto& cdb = request.cdb;
    // Parameter 2 is read big-endian from CDB bytes 6 to 9. The !failure_ test means only the
    // first match arms the failure, and later matches leave the running one alone.
    if (!failure_ && cdb.size() >= 10 && cdb[0] == opcode_ && cdb[1] == sub_ &&
        read_be32(cdb.data() + 6) == parameter2_) {
      failure_.emplace();
    }
    return error;
  }

  // Ends the failure; answers how many allocations were refused.
  int Disarm() {
    // Resetting the optional ends the ScopedNewFailure, so allocations succeed again once this
    // returns.
    const int refused = failure_ ? failure_->failures() : 0;
    failure_.reset();
    return refused;
  }

 private:
  std::uint8_t opcode_, sub_;
  std::uint32_t parameter2_;
  std::optional<testing::ScopedNewFailure> failure_;
};

class PrepareTest : public ProviderTest {
 protected:
  HRESULT Supported(std::vector<TestLun*> luns, LONG context, BOOL& supported) {
    std::vector<VDS_LUN_INFORMATION> infos;
    for (TestLun* lun : luns) infos.push_back(lun->info());
    // The out value is seeded with 2, neither TRUE nor FALSE, so a test can tell whether the call
    // wrote it.
    supported = 2;
    return hw_->AreLunsSupported(static_cast<LONG>(infos.size()), context, nullptr, infos.data(),
                                 &supported);
  }

  HRESULT Begin(const VSS_ID& set, std::vector<TestLun*> luns, LONG context = 0) {
    std::vector<VDS_LUN_INFORMATION> infos;
    for (TestLun* lun : luns) infos.push_back(lun->info());
    // The same kSnapshotId is passed for every call. BeginPrepareSnapshot does not read that
    // argument.
    return hw_->BeginPrepareSnapshot(set, kSnapshotId, context, static_cast<LONG>(infos.size()),
                                     nullptr, infos.data());
  }
};

TEST_F(PrepareTest, SupportCheckTracesItsWholeWay) {
  AddArray(kArrayA, "Vosk-A", true, 1);
  TestLun lun;
  Describe(lun, kArrayA, 1);
  BOOL supported;
  // Context 0x10 has no VReplica bit, so the replication flag is never consulted.
  ASSERT_EQ(Supported({&lun}, 0x10, supported), S_OK);
  EXPECT_TRUE(supported);
  // GetLunId runs twice for the one LUN: once to find the system discovery should stop at, and
  // once in the per-LUN loop. That is why these lines appear twice in the full set.
  const std::string ids[] = {
      "CVoskProvider::GetLunId:: iterating [0] m_rgbIdentifier (50 01 c0 00 08 80 00 01 -- -- -- "
      "--)",
      "CVoskProvider::GetLunId:: iterating [1] m_rgbIdentifier (11 22 33 44 55 66 77 88 00 00 00 "
      "01)",
      "CVoskProvider::GetLunId:: retrieved LunId 1",
      "CVoskProvider::GetLunId:: retrieved SystemId 1122334455667788"};
  std::vector<std::string> expected;
  if (kFullSet) {
    expected = {"CVoskProvider::AreLunsSupported:: start (lLunCount=1, lContext=00000010)"};
    expected.insert(expected.end(), std::begin(ids), std::end(ids));
    expected.push_back("CVoskProvider::DiscoverSubsystem:: RSCC_discover_ex success");
    expected.push_back(
        "CVoskProvider::DiscoverSubsystem:: link to system 1122334455667788 (name=Vosk-A, "
        "flags=1000000)");
  } else {
    expected.push_back("CVoskProvider::DiscoverSubsystem:: link to system 1122334455667788");
  }
  expected.push_back("CVoskProvider::DiscoverSubsystem:: subsystem_propP.flags got, 01000000");
  // Both IDs print as their lower 32 bits, because the trace casts them to unsigned.
  expected.push_back("CVoskProvider::DiscoverSubsystem:: Link and ullsys 0x55667788 0x55667788");
  if (kFullSet) {
    expected.insert(expected.end(), std::begin(ids), std::end(ids));
    expected.push_back("CVoskProvider::GetLunProp:: nPropLen = 92");
    expected.push_back("CVoskProvider::AreLunsSupported:: end (pbIsSupported=1)");
  }
  EXPECT_THAT(TraceLines(), ElementsAreArray(expected));
}

TEST_F(PrepareTest, EveryLunMustBeOfTypeTwo) {
  AddArray(kArrayA, "Vosk-A", false, 2);
  TestLun first, second;
  Describe(first, kArrayA, 1);
  Describe(second, kArrayA, 2);
  BOOL supported;
  ASSERT_EQ(Supported({&first, &second}, 0, supported), S_OK);
  EXPECT_TRUE(supported);
  // LUN 2's type is changed to 3 between the two checks. It is the only LUN that fails, and the
  // set state stays UNKNOWN, because support checks never touch it.
  World([&](emulator::EmulatorState& state) { LunOf(state, kArrayA, 2).type = 3; });
  ClearTrace();
  ASSERT_EQ(Supported({&first, &second}, 0, supported), S_OK);
  EXPECT_FALSE(supported);
  EXPECT_THAT(
      TraceOf("AreLunsSupported"),
      ElementsAreArray(kFullSet ? std::vector<std::string>{"start (lLunCount=2, lContext=00000000)",
                                                           "wrong LUN type, 00000002",
                                                           "end (pbIsSupported=0)"}
                                : std::vector<std::string>{"wrong LUN type, 00000002"}));
  EXPECT_EQ(provider_->SnapshotSetState(), VSS_SS_UNKNOWN);
}

TEST_F(PrepareTest, VReplicaNeedsAnArrayThatReplicates) {
  AddArray(kArrayA, "Vosk-A", false, 1);
  TestLun lun;
  Describe(lun, kArrayA, 1);
  struct Case {
    std::uint32_t flags;
    HRESULT expected;
  };
  // 0x00FFFFFF lacks the replication bit that 0x01000000 carries. Only the array whose flags
  // contain that bit lets the VReplica context answer S_OK.
  for (const Case& c : {Case{0x00FFFFFF, E_OUTOFMEMORY}, Case{0x01000000, S_OK}}) {
    SCOPED_TRACE(c.flags);
    World([&](emulator::EmulatorState& state) { state.FindArray(kArrayA)->flags = c.flags; });
    ClearTrace();
    BOOL supported;
    EXPECT_EQ(Supported({&lun}, 0x10 | kVReplicaFlag, supported), c.expected);
    EXPECT_TRUE(supported);
    char flags[40];
    std::snprintf(flags, sizeof flags, "subsystem_propP.flags got, %08x", c.flags);
    // The trace shows lContext as 00040010, that is, 0x10 combined with kVReplicaFlag.
    std::vector<std::string> lines = FullOnly({"start (lLunCount=1, lContext=00040010)"});
    lines.insert(lines.end(), {"There is a V-flag", flags});
    if (kFullSet) lines.push_back("end (pbIsSupported=1)");
    EXPECT_THAT(TraceOf("AreLunsSupported"), ElementsAreArray(lines));
  }
}

TEST_F(PrepareTest, WithoutAVoskIdOnTheFirstLunEveryArrayIsLinked) {
  AddArray(kArrayA, "Vosk-A", false, 1);
  AddArray(kArrayB, "Vosk-B", false, 1);
  TestLun foreign, lun;
  // The foreign LUN has no ID GetLunId reads, so no system is wanted. The walk links both arrays,
  // tracing 0x0 as the wanted ID. The set still fails on that first LUN.
  foreign.Texts("ATA", "LOCAL DISK", "1", "s");
  foreign.Identifiers({{VDSStorageIdTypeFCPHName, std::vector<std::uint8_t>(8, 7)}});
  Describe(lun, kArrayB, 1);
  BOOL supported;
  ASSERT_EQ(Supported({&foreign, &lun}, 0, supported), S_OK);
  EXPECT_FALSE(supported);
  EXPECT_THAT(TraceOf("DiscoverSubsystem"), ::testing::Contains("Link and ullsys 0xaabbccdd 0x0"));
  EXPECT_THAT(TraceOf("DiscoverSubsystem"), ::testing::Contains("Link and ullsys 0x55667788 0x0"));
}

TEST_F(PrepareTest, DiscoveryStopsAtTheArrayOfTheFirstLun) {
  AddArray(kArrayA, "Vosk-A", false, 1, 0);  // the walk meets A first
  AddArray(kArrayB, "Vosk-B", false, 1, 1);
  TestLun on_a, on_b;
  Describe(on_a, kArrayA, 1);
  Describe(on_b, kArrayB, 1);
  BOOL supported;
  // With B's LUN first, the walk passes A, links it, and stops at B, so both LUNs find a link.
  // With A's LUN first, the walk stops at A and B is never linked. GetLunProp then fails for B's
  // LUN 1.
  ASSERT_EQ(Supported({&on_b, &on_a}, 0, supported), S_OK);
  EXPECT_TRUE(supported);

  ClearTrace();
  ASSERT_EQ(Supported({&on_a, &on_b}, 0, supported), S_OK);
  EXPECT_FALSE(supported);
  EXPECT_THAT(TraceOf("GetLunProp"),
              ::testing::Contains("can't even find a matched system, 0aabbccdd"));
  EXPECT_THAT(TraceOf("AreLunsSupported"),
              ::testing::Contains(
                  Worded("can't get LUN prop, LunId = 00000001", "can't get LUN prop, 00000001")));
}

TEST_F(PrepareTest, SnapshotSpaceIsTheSmallerSizeAndIsSetOnlyWhenMissing) {
  AddArray(kArrayA, "Vosk-A", false, 2);
  World([&](emulator::EmulatorState& state) {
    state.FindArray(kArrayA)->volume_groups[0].size_mib = 6000;
    // 5000 MiB is 5242880000 bytes, more than 32 bits can hold. The smaller size, the LUN's, is
    // what gets set.
    LunOf(state, kArrayA, 1).size_mib = 5000;  // beyond 32 bits in bytes
    LunOf(state, kArrayA, 2).snap_space = 12345;
  });
  TestLun first, second;
  Describe(first, kArrayA, 1);
  Describe(second, kArrayA, 2);
  BOOL supported;
  ASSERT_EQ(Supported({&first, &second}, 0, supported), S_OK);
  ClearCommands();
  ASSERT_EQ(Begin(kSetId, {&first, &second}), S_OK);
  auto after = ArrayState();
  EXPECT_EQ(LunOf(after, kArrayA, 1).snap_space, 5242880000ull);
  // LUN 2 already has space, so only LUN 1 causes property reads: one for the LUN and one for its
  // volume group.
  EXPECT_EQ(CountCommands(RSCC_OPCODE_IN, RSCC_SUB_GET_PROPERTY),
            2u);  // LUN and volume group of LUN 1 only
  EXPECT_EQ(CountCommands(RSCC_OPCODE_OUT, RSCC_SUB_SET_SNAP_SPACE), 1u);
  EXPECT_EQ(LunOf(after, kArrayA, 2).snap_space, 12345u);

  AddArray(kArrayB, "Vosk-B", false, 1, 1);
  World([&](emulator::EmulatorState& state) {
    state.FindArray(kArrayB)->volume_groups[0].size_mib = 1024;
  });
  TestLun on_b;
  Describe(on_b, kArrayB, 1);
  ASSERT_EQ(Supported({&on_b}, 0, supported), S_OK);
  // The other set ID makes BeginPrepareSnapshot abort the first set. Because those records were
  // only prepared, nothing is deleted before B's LUN is prepared.
  ASSERT_EQ(Begin(kOtherSetId, {&on_b}), S_OK);
  after = ArrayState();
  EXPECT_EQ(LunOf(after, kArrayB, 1).snap_space, 1073741824ull);  // 2048 MiB LUN, 1024 MiB group
}

TEST_F(PrepareTest, NullLunArrayIsRefused) {
  AddArray(kArrayA, "Vosk-A", false, 1);
  BOOL supported = 2;
  // One LUN with a null array is refused before discovery, so no command reaches the array and the
  // out value becomes FALSE.
  EXPECT_EQ(hw_->AreLunsSupported(1, 0, nullptr, nullptr, &supported), E_POINTER);
  EXPECT_FALSE(supported);
  EXPECT_THAT(Commands(), IsEmpty());
}

TEST_F(PrepareTest, OutOfMemoryAfterALinkWasOpenedFailsTheDiscovery) {
  AddArray(kArrayA, "Vosk-A", false, 1, 0);  // the walk meets A first
  AddArray(kArrayB, "Vosk-B", false, 1, 1);
  TestLun on_b;
  Describe(on_b, kArrayB, 1);
  // Allocations start failing once A's link has been opened and its subsystem properties read. The
  // reservation for B's link then fails, and discovery closes A's link and the list. The check
  // answers S_OK but not supported, and a later check succeeds again.
  AllocationsFailAfter host(RSCC_OPCODE_IN, RSCC_SUB_GET_PROPERTY,
                            RSCC_PROP_SUBSYSTEM);  // A's link is open
  BOOL supported = 2;
  HRESULT result;
  {
    scsi::ScopedScsiHostOverride override_host(host);
    VDS_LUN_INFORMATION info = on_b.info();
    result = hw_->AreLunsSupported(1, 0, nullptr, &info, &supported);
    EXPECT_GT(host.Disarm(), 0);
  }
  // Not supported, with the link and the list closed (the leak checker of
  // the sanitizer build sees any that is not).
  EXPECT_EQ(result, S_OK);
  EXPECT_FALSE(supported);
  ClearTrace();
  ASSERT_EQ(Supported({&on_b}, 0, supported), S_OK);
  EXPECT_TRUE(supported);
}

TEST_F(PrepareTest, OutOfMemoryWhilePreparingAbortsTheSet) {
  AddArray(kArrayA, "Vosk-A", false, 2);
  TestLun first, second;
  Describe(first, kArrayA, 1);
  Describe(second, kArrayA, 2);
  BOOL supported;
  ASSERT_EQ(Supported({&first, &second}, 0, supported), S_OK);
  // Parameter 2 of 4 matches the first LUN's flush command. The push_back of its record is the
  // allocation that fails, and the set is aborted with no records left.
  AllocationsFailAfter host(RSCC_OPCODE_IN, RSCC_SUB_SYNC_CACHE,
                            4);  // the first LUN's flush has started
  HRESULT result;
  {
    scsi::ScopedScsiHostOverride override_host(host);
    result = Begin(kSetId, {&first, &second});
    EXPECT_GT(host.Disarm(), 0);
  }
  EXPECT_EQ(result, VSS_E_PROVIDER_VETO);
  EXPECT_EQ(provider_->SnapshotSetState(), VSS_SS_ABORTED);
  EXPECT_THAT(provider_->SnapshotRecords(), IsEmpty());
}

TEST_F(PrepareTest, NoSnapshotLeftOnTheSecondLunAbortsTheVolume) {
  AddArray(kArrayA, "Vosk-A", false, 2);
  World([&](emulator::EmulatorState& state) { LunOf(state, kArrayA, 2).avail_snaps = 0; });
  TestLun first, second;
  Describe(first, kArrayA, 1);
  Describe(second, kArrayA, 2);
  BOOL supported;
  ASSERT_EQ(Supported({&first, &second}, 0, supported), S_OK);
  ClearTrace();
  ClearCommands();
  // LUN 1 passed every check and its flush started, but its record was only prepared, so the abort
  // sends no delete.
  EXPECT_EQ(Begin(kSetId, {&first, &second}), VSS_E_MAXIMUM_NUMBER_OF_SNAPSHOTS_REACHED);
  EXPECT_EQ(provider_->SnapshotSetState(), VSS_SS_ABORTED);
  EXPECT_THAT(provider_->SnapshotRecords(), IsEmpty());
  EXPECT_EQ(CountCommands(RSCC_OPCODE_IN, RSCC_SUB_SYNC_CACHE),
            1u);  // the first LUN's flush was started
  EXPECT_THAT(TraceOf("BeginPrepareSnapshot"), ElementsAre("maximum snapshots reached, 00000002"));
  EXPECT_THAT(TraceOf("IsMaxSnapshotsReached"),
              ElementsAre("avail snap in LUN 00000001: 8", "avail snap in LUN 00000002: 0"));
}

TEST_F(PrepareTest, ALunOfTwoVolumesIsPreparedOnce) {
  AddArray(kArrayA, "Vosk-A", false, 1);
  TestLun lun;
  Describe(lun, kArrayA, 1);
  BOOL supported;
  ASSERT_EQ(Supported({&lun}, 0, supported), S_OK);
  ASSERT_EQ(Begin(kSetId, {&lun}), S_OK);
  ClearTrace();
  ClearCommands();
  // The second call for the same set and LUN finds the LUN already included, so it sends no
  // command and keeps one record in PREPARING.
  ASSERT_EQ(Begin(kSetId, {&lun}), S_OK);
  EXPECT_THAT(TraceOf("BeginPrepareSnapshot"), ElementsAre("LUN already included, 00000001"));
  EXPECT_THAT(Commands(), IsEmpty());
  EXPECT_EQ(provider_->SnapshotRecords().size(), 1u);
  EXPECT_EQ(provider_->SnapshotSetState(), VSS_SS_PREPARING);
}

TEST_F(PrepareTest, ANewSetAfterACompleteOneDropsItsRecordsWithoutDeleting) {
  AddArray(kArrayA, "Vosk-A", false, 1);
  // The snapshot space is set beforehand, so preparing sends no space command. After
  // PostCommitSnapshots the set is CREATED, and a new set drops the old records without deleting,
  // leaving the snapshot on the array.
  World([&](emulator::EmulatorState& state) { LunOf(state, kArrayA, 1).snap_space = 1 << 20; });
  TestLun lun;
  Describe(lun, kArrayA, 1);
  PrepareSet({&lun});
  ASSERT_EQ(set_->CommitSnapshots(kSetId), S_OK);
  ASSERT_EQ(set_->PostCommitSnapshots(kSetId, 1), S_OK);
  ClearCommands();
  ASSERT_EQ(Begin(kOtherSetId, {&lun}), S_OK);
  EXPECT_EQ(CountCommands(RSCC_OPCODE_OUT, RSCC_SUB_DELETE), 0u);
  ASSERT_EQ(provider_->SnapshotRecords().size(), 1u);
  EXPECT_EQ(provider_->SnapshotRecords()[0].nState, SNAPINFO_PREPARED);
  EXPECT_EQ(ArrayState().FindArray(kArrayA)->snapshots.size(), 1u);
}

TEST_F(PrepareTest, EndOfPreparationWaitsForEachFlush) {
  // The task answers running twice and done at the third test. That gives three traced records but
  // only two sleeps of 100 ms.
  AddArray(kArrayA, "Vosk-A", false, 1, 0, {2, 0, 0});  // a task finishes at the third test
  TestLun lun;
  Describe(lun, kArrayA, 1);
  BOOL supported;
  ASSERT_EQ(Supported({&lun}, 0, supported), S_OK);
  ASSERT_EQ(Begin(kSetId, {&lun}), S_OK);
  const std::uint32_t task = provider_->SnapshotRecords()[0].nTaskId;
  ClearTrace();
  ASSERT_EQ(set_->EndPrepareSnapshots(kSetId), S_OK);
  EXPECT_EQ(clock_.sleeps, (std::vector<std::uint32_t>{100, 100}));
  char record[120];
  std::snprintf(record, sizeof record,
                "i->ullSystemId 0x55667788, i->nLunId 0x1, i->nTaskId 0x%x, i->nVReplica 0x0",
                task);
  EXPECT_THAT(TraceOf("EndPrepareSnapshots"),
              ElementsAre("check synchronization", record, record, record, "done"));
  EXPECT_EQ(provider_->SnapshotRecords()[0].nState, SNAPINFO_SYNCED);
  EXPECT_EQ(provider_->SnapshotSetState(), VSS_SS_PREPARED);
}

TEST_F(PrepareTest, AFlushThatNeverEndsIsGivenUp) {
  // The task never finishes within 600 tests. After 599 sleeps the set is aborted and its records
  // cleared.
  AddArray(kArrayA, "Vosk-A", false, 1, 0, {1000000, 0, 0});
  TestLun lun;
  Describe(lun, kArrayA, 1);
  BOOL supported;
  ASSERT_EQ(Supported({&lun}, 0, supported), S_OK);
  ASSERT_EQ(Begin(kSetId, {&lun}), S_OK);
  ClearTrace();
  EXPECT_EQ(set_->EndPrepareSnapshots(kSetId), VSS_E_PROVIDER_VETO);
  EXPECT_EQ(clock_.sleeps.size(), 599u);
  EXPECT_THAT(TraceOf("EndPrepareSnapshots"),
              ::testing::Contains("cache synchronization timed out, 00000001"));
  EXPECT_EQ(provider_->SnapshotSetState(), VSS_SS_ABORTED);
  EXPECT_THAT(provider_->SnapshotRecords(), IsEmpty());
}

TEST_F(PrepareTest, ALunWhoseLinkHasGoneCountsAsSynchronised) {
  AddArray(kArrayA, "Vosk-A", false, 1, 0, {1000000, 0, 0});
  AddArray(kArrayB, "Vosk-B", false, 1, 1);
  TestLun on_a, on_b;
  Describe(on_a, kArrayA, 1);
  Describe(on_b, kArrayB, 1);
  BOOL supported;
  ASSERT_EQ(Supported({&on_a}, 0, supported), S_OK);
  ASSERT_EQ(Begin(kSetId, {&on_a}), S_OK);
  // Array A leaves the host; the next support check links B alone.
  World([](emulator::EmulatorState& state) {
    std::erase_if(state.paths,
                  [](const emulator::HostPath& path) { return path.system_id == kArrayA; });
  });
  ASSERT_EQ(Supported({&on_b}, 0, supported), S_OK);
  ClearTrace();
  EXPECT_EQ(set_->EndPrepareSnapshots(kSetId), S_OK);
  EXPECT_THAT(TraceOf("IsCacheSynchronized"), ElementsAre("can't find link 1122334455667788"));
  EXPECT_THAT(clock_.sleeps, IsEmpty());
}

TEST_F(PrepareTest, AbortInEachStateOfPreparation) {
  AddArray(kArrayA, "Vosk-A", false, 1);
  TestLun lun;
  Describe(lun, kArrayA, 1);
  BOOL supported;
  ASSERT_EQ(Supported({&lun}, 0, supported), S_OK);
  // Stages 0, 1 and 2 abort in PREPARING, PREPARED and PRECOMMITTED. No record is ever taken, so
  // no delete command is sent. Each new Begin starts from ABORTED, which clears the old records.
  for (int stage = 0; stage < 3; ++stage) {
    SCOPED_TRACE(stage);
    ASSERT_EQ(Begin(kSetId, {&lun}), S_OK);
    if (stage >= 1) {
      ASSERT_EQ(set_->EndPrepareSnapshots(kSetId), S_OK);
    }
    if (stage >= 2) {
      ASSERT_EQ(set_->PreCommitSnapshots(kSetId), S_OK);
    }
    ClearCommands();
    EXPECT_EQ(set_->AbortSnapshots(kSetId), S_OK);
    EXPECT_EQ(provider_->SnapshotSetState(), VSS_SS_ABORTED);
    EXPECT_THAT(provider_->SnapshotRecords(), IsEmpty());
    EXPECT_THAT(Commands(), IsEmpty());  // nothing was taken, nothing to delete
  }
}

}  // namespace
}  // namespace vosk::provider_testing
