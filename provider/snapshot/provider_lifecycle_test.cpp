// The provider object: its interfaces, the snapshot-set state machine and
// the clean-up of aborted sets, through the three VSS interfaces.
#include <thread>
#include <vector>

#include "protocol/rscc_wire.h"
#include "provider/snapshot/testing/provider_fixture.h"

namespace vosk::provider_testing {
namespace {

// A single array A with two LUNs, each with 1 << 30 bytes of snapshot space.
class LifecycleTest : public ProviderTest {
 protected:
  void SetUp() override {
    ProviderTest::SetUp();
    AddArray(kArrayA, "Vosk-A", true, 2);
    World([](emulator::EmulatorState& state) {
      for (auto& lun : state.FindArray(kArrayA)->luns) lun.snap_space = 1 << 30;
    });
    Describe(lun1_, kArrayA, 1);
    Describe(lun2_, kArrayA, 2);
  }

  TestLun lun1_, lun2_;
};

TEST_F(LifecycleTest, AnswersExactlyItsFiveInterfaces) {
  const IID answered[] = {IID_IUnknown, IID_IVoskProvider, IID_IVssHardwareSnapshotProvider,
                          IID_IVssProviderCreateSnapshotSet, IID_IVssProviderNotifications};
  // Each successful QueryInterface hands out a reference, which is released straight away so the
  // count is left as it was.
  for (const IID& iid : answered) {
    IUnknown* unknown = nullptr;
    ASSERT_EQ(provider_->QueryInterface(iid, reinterpret_cast<void**>(&unknown)), S_OK);
    unknown->Release();
  }
  // The out pointer starts non-null, to prove that a failed query sets it to null.
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(provider_->QueryInterface(IID_IClassFactory, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(provider_->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

// References added and released on several threads at once are all
// counted: the object goes with the last, and not before.
TEST_F(LifecycleTest, ReferencesFromManyThreadsAtOnceAreAllCounted) {
  constexpr int kThreads = 8;
  constexpr int kEach = 20000;
  // AddRef returns the new count, so held is the fixture's references plus one; the Release undoes
  // that one.
  const ULONG held = provider_->AddRef();
  provider_->Release();
  std::vector<std::thread> threads;
  // 8 threads × 20000 AddRef/Release pairs each, giving 160000 increments and 160000 decrements
  // interleaved.
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this] {
      for (int i = 0; i < kEach; ++i) {
        provider_->AddRef();
        provider_->Release();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // The fixture's references are the only ones left.
  EXPECT_EQ(provider_->AddRef(), held);
  EXPECT_EQ(provider_->Release(), held - 1);
}

TEST_F(LifecycleTest, CallsOutOfOrderAbortTheSet) {
  // With no set begun, EndPrepare is out of order; it vetoes and moves the set to aborted.
  EXPECT_EQ(set_->EndPrepareSnapshots(kSetId), VSS_E_PROVIDER_VETO);
  EXPECT_EQ(provider_->SnapshotSetState(), VSS_SS_ABORTED);
  EXPECT_THAT(TraceOf("EndPrepareSnapshots"), ElementsAre("called out of order."));

  VDS_LUN_INFORMATION infos[] = {lun1_.info()};
  BOOL supported = FALSE;
  // A new AreLunsSupported and BeginPrepare start a fresh set after the abort.
  ASSERT_EQ(hw_->AreLunsSupported(1, 0, nullptr, infos, &supported), S_OK);
  ASSERT_EQ(hw_->BeginPrepareSnapshot(kSetId, kSnapshotId, 0, 1, nullptr, infos), S_OK);
  ASSERT_EQ(set_->EndPrepareSnapshots(kSetId), S_OK);
  ASSERT_EQ(provider_->SnapshotSetState(), VSS_SS_PREPARED);
  ClearTrace();
  // A set id other than the prepared one aborts the set. The aborted set's snapshot records are
  // handed to DeleteAbortedSnapshots and dropped.
  EXPECT_EQ(set_->PreCommitSnapshots(kOtherSetId), VSS_E_PROVIDER_VETO);
  EXPECT_EQ(provider_->SnapshotSetState(), VSS_SS_ABORTED);
  EXPECT_THAT(TraceOf("PreCommitSnapshots"), ElementsAre("unexpected snapshot set ID."));
  EXPECT_THAT(TraceOf("DeleteAbortedSnapshots"),
              ElementsAre("start",
                          "handing snapshot (LunId=00000001, SnapTag=00000000, "
                          "SnapId=00000000, VReplica=00000000)"));
  EXPECT_THAT(provider_->SnapshotRecords(), IsEmpty());
  EXPECT_EQ(CountCommands(RSCC_OPCODE_OUT, RSCC_SUB_DELETE),
            0u);  // a synchronised LUN has no snapshot to delete

  // Once aborted, the later steps of the same set are vetoed as out of order.
  EXPECT_EQ(set_->CommitSnapshots(kSetId), VSS_E_PROVIDER_VETO);
  EXPECT_EQ(set_->PostCommitSnapshots(kSetId, 1), VSS_E_PROVIDER_VETO);
  EXPECT_THAT(TraceOf("PostCommitSnapshots"), ElementsAre("start", "called out of order."));
}

TEST_F(LifecycleTest, AbortAfterTheSetIsCompleteKeepsItsSnapshots) {
  PrepareSet({&lun1_, &lun2_});
  ASSERT_EQ(set_->CommitSnapshots(kSetId), S_OK);
  ASSERT_EQ(set_->PostCommitSnapshots(kSetId, 2), S_OK);
  // Post-commit completes the set and moves it to the created state.
  ASSERT_EQ(provider_->SnapshotSetState(), VSS_SS_CREATED);
  ClearTrace();
  EXPECT_EQ(set_->AbortSnapshots(kSetId), S_OK);
  EXPECT_EQ(provider_->SnapshotSetState(), VSS_SS_CREATED);
  // Abort in the created state leaves the state and both array snapshots alone.
  EXPECT_THAT(TraceOf("AbortSnapshots"), ElementsAre("start m_state=0000000c", "result 00000000"));
  EXPECT_EQ(ArrayState().FindArray(kArrayA)->snapshots.size(), 2u);
}

TEST_F(LifecycleTest, AbortAfterCommitDeletesTheTakenSnapshots) {
  PrepareSet({&lun1_, &lun2_});
  ASSERT_EQ(set_->CommitSnapshots(kSetId), S_OK);
  ClearTrace();
  EXPECT_EQ(set_->AbortSnapshots(kSetId), S_OK);
  EXPECT_EQ(provider_->SnapshotSetState(), VSS_SS_ABORTED);
  EXPECT_TRUE(ArrayState().FindArray(kArrayA)->snapshots.empty());
  // Each taken snapshot is deleted, in the order its LUN joined the set.
  EXPECT_THAT(TraceOf("DeleteSnapshot"),
              ElementsAre("delete snapshot done, (LunId=00000001, SnapTag=00000001)",
                          "delete snapshot done, (LunId=00000002, SnapTag=00000002)"));
  EXPECT_THAT(provider_->SnapshotRecords(), IsEmpty());
  // A second abort finds no records and still returns S_OK.
  EXPECT_EQ(set_->AbortSnapshots(kSetId), S_OK);  // again: nothing left to do
  EXPECT_EQ(provider_->SnapshotSetState(), VSS_SS_ABORTED);
}

TEST_F(LifecycleTest, UnloadKeepsACompleteSetAndDropsAnUnfinishedOne) {
  PrepareSet({&lun1_});
  ASSERT_EQ(provider_->SnapshotSetState(), VSS_SS_PRECOMMITTED);
  // Unloading with the set only pre-committed drops its records and resets the state to unknown.
  EXPECT_EQ(notify_->OnUnload(FALSE), S_OK);
  EXPECT_EQ(provider_->SnapshotSetState(), VSS_SS_UNKNOWN);
  EXPECT_THAT(provider_->SnapshotRecords(), IsEmpty());

  PrepareSet({&lun1_});
  ASSERT_EQ(set_->CommitSnapshots(kSetId), S_OK);
  ASSERT_EQ(set_->PostCommitSnapshots(kSetId, 1), S_OK);
  ClearTrace();
  EXPECT_EQ(notify_->OnUnload(TRUE), S_OK);
  EXPECT_EQ(provider_->SnapshotSetState(), VSS_SS_UNKNOWN);
  ASSERT_EQ(provider_->SnapshotRecords().size(), 1u);
  // Unloading a complete set keeps its record, in the taken state, while the set state still
  // resets.
  EXPECT_EQ(provider_->SnapshotRecords()[0].nState, SNAPINFO_TAKEN);
  EXPECT_THAT(TraceOf("OnUnload"), ElementsAre("result 00000000"));
}

// A VReplica snapshot is handed to replication as it is exported, after
// the commit: one aborted before that was never handed, and goes.
TEST_F(LifecycleTest, AVReplicaSnapshotAbortedBeforeItsHandOverIsDeleted) {
  PrepareSet({&lun1_}, kVReplicaFlag);
  ASSERT_EQ(set_->CommitSnapshots(kSetId), S_OK);
  // Nothing was handed to replication at commit, so no replicated delete is issued.
  EXPECT_EQ(CountCommands(RSCC_OPCODE_OUT, RSCC_SUB_REPLICATE_DELETE), 0u);
  ClearTrace();
  ClearCommands();
  EXPECT_EQ(set_->AbortSnapshots(kSetId), S_OK);
  EXPECT_THAT(TraceOf("DeleteAbortedSnapshots"),
              ElementsAre("start",
                          "handing snapshot (LunId=00000001, SnapTag=00000001, "
                          "SnapId=00000000, VReplica=00040000)"));
  // The snapshot goes with a plain delete, since it was never handed over.
  EXPECT_EQ(CountCommands(RSCC_OPCODE_OUT, RSCC_SUB_DELETE), 1u);
  EXPECT_TRUE(ArrayState().FindArray(kArrayA)->snapshots.empty());
}

TEST_F(LifecycleTest, FinalCommitPairAndLoadChangeNothing) {
  // PreFinal and PostFinal, with any set id, leave both the unknown state and the aborted state as
  // they were.
  for (LONG state : {VSS_SS_UNKNOWN, VSS_SS_ABORTED}) {
    SCOPED_TRACE(state);
    // An out-of-order EndPrepare is what drives the set into the aborted state here.
    if (state == VSS_SS_ABORTED) (void)set_->EndPrepareSnapshots(kSetId);
    EXPECT_EQ(set_->PreFinalCommitSnapshots(kSetId), S_OK);
    EXPECT_EQ(set_->PostFinalCommitSnapshots(kOtherSetId), S_OK);
    EXPECT_EQ(provider_->SnapshotSetState(), state);
  }
  EXPECT_EQ(notify_->OnLoad(nullptr), S_OK);
  EXPECT_THAT(TraceOf("OnLoad"), ElementsAre(""));
  // One empty trace line per PreFinal call, one for each of the two loop passes.
  EXPECT_THAT(TraceOf("PreFinalCommitSnapshots"), ElementsAre("", ""));
}

TEST_F(LifecycleTest, LunIdComesFromTheFirstVendorSpecificTwelveByteIdentifier) {
  TestLun twice;
  twice.Texts("VOSK", "VSTOR ARRAY", "0100", "s");
  const std::vector<std::uint8_t> lun2 = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66,
                                          0x77, 0x88, 0,    0,    0,    2};
  const std::vector<std::uint8_t> lun9 = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66,
                                          0x77, 0x88, 0,    0,    0,    9};
  // An 8-byte vendor-specific identifier is skipped. The first 12-byte one gives LUN 2, and the
  // later one for LUN 9 is ignored.
  twice.Identifiers({{VDSStorageIdTypeVendorSpecific, std::vector<std::uint8_t>(8, 0xEE)},
                     {VDSStorageIdTypeVendorSpecific, lun2},
                     {VDSStorageIdTypeVendorSpecific, lun9}});
  VDS_LUN_INFORMATION infos[] = {twice.info()};
  BOOL supported = FALSE;
  ASSERT_EQ(hw_->AreLunsSupported(1, 0, nullptr, infos, &supported), S_OK);
  EXPECT_TRUE(supported);
  ClearTrace();
  ASSERT_EQ(hw_->BeginPrepareSnapshot(kSetId, kSnapshotId, 0, 1, nullptr, infos), S_OK);
  ASSERT_EQ(provider_->SnapshotRecords().size(), 1u);
  EXPECT_EQ(provider_->SnapshotRecords()[0].nLunId, 2u);
  EXPECT_EQ(provider_->SnapshotRecords()[0].ullSystemId, kArrayA);
  EXPECT_THAT(TraceOf("GetLunId"),
              ElementsAreArray(
                  FullOnly({"iterating [0] m_rgbIdentifier (ee ee ee ee ee ee ee ee -- -- -- --)",
                            "iterating [1] m_rgbIdentifier (11 22 33 44 55 66 77 88 00 00 00 02)",
                            "retrieved LunId 2", "retrieved SystemId 1122334455667788"})));

  TestLun none;
  none.Texts("ATA", "LOCAL DISK", "1", "s");
  // An 11-byte vendor-specific identifier is one byte short, so this disk has no LUN id.
  none.Identifiers({{VDSStorageIdTypeFCPHName, std::vector<std::uint8_t>(8, 1)},
                    {VDSStorageIdTypeVendorSpecific, std::vector<std::uint8_t>(11, 2)}});
  VDS_LUN_INFORMATION foreign[] = {none.info()};
  ClearTrace();
  EXPECT_EQ(hw_->BeginPrepareSnapshot(kOtherSetId, kSnapshotId, 0, 1, nullptr, foreign),
            VSS_E_PROVIDER_VETO);
  EXPECT_THAT(TraceOf("BeginPrepareSnapshot"), ElementsAre("can't get LUN IDs"));
  // Failing to identify a LUN in BeginPrepareSnapshot also aborts the set.
  EXPECT_EQ(provider_->SnapshotSetState(), VSS_SS_ABORTED);
}

}  // namespace
}  // namespace vosk::provider_testing
