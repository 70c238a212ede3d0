// Making shadow copy sets through the client's engine, end to end: the
// sequence with and without writers, the notices of the new shadow copies,
// the saved document, the completion of a backup, the VReplica refusal, and
// each failure's box or its absence, over the real service, provider, array
// and host volumes.
#include <gtest/gtest.h>

#include <fstream>

#include "client/engine/testing/recording_front.h"
#include "client/engine/trace.h"
#include "client/engine/volume_helpers.h"
#include "client/engine/vssclient.h"
#include "requestor_world.h"
#include "vss/call_faults.h"
#include "vss/writer_definitions.h"

namespace vosk::client {
namespace {

// The box shown for a VReplica set on an array whose replication flag is cleared, and, in the
// failure table, for status 0x8007000E at DoSnapshotSet or at the commit.
constexpr const wchar_t* kReplicationBox =
    L"VReplica task can not be performed due to internal errors.\n";

// Builds a selectable component under the logical path Books whose one file spec is path with the
// pattern "*"; notify sets whether it asks to be told when the backup completes.
vss::WriterComponent Component(const std::wstring& name, bool notify, const std::wstring& path) {
  vss::WriterComponent component;
  component.logical_path = L"Books";
  component.name = name;
  component.selectable = true;
  component.notify_on_backup_complete = notify;
  component.files.push_back({path, L"*", false, L""});
  return component;
}

// Three components: one on D: asking to be told of the backup's end, one on
// D: not asking, one on C: asking.
vss::WriterDefinition LedgerWriter() {
  vss::WriterDefinition writer;
  writer.name = L"Ledger Writer";
  // Fixed ids, so every test that adds this writer adds the same one.
  writer.class_id = {0xA1, 1, 1, {1, 2, 3, 4, 5, 6, 7, 8}};
  writer.instance_id = {0xB2, 2, 2, {8, 7, 6, 5, 4, 3, 2, 1}};
  writer.components = {Component(L"Current", true, L"D:\\ledger"),
                       Component(L"Draft", false, L"D:\\drafts"),
                       Component(L"Archive", true, L"C:\\archive")};
  return writer;
}

// Runs each test over the requestor world, with the components' folders made on C: and D:, and
// keeps the unique volume names of both for the sets.
class CreateTest : public vss::RequestorWorldTest {
 protected:
  void SetUp() override {
    vss::RequestorWorldTest::SetUp();
    for (const wchar_t* folder : {L"D:\\ledger", L"D:\\drafts", L"C:\\archive"}) {
      ASSERT_EQ(SHCreateDirectoryExW(nullptr, folder, nullptr), ERROR_SUCCESS);
    }
    c_ = GetUniqueVolumeNameForPath(L"C:\\");
    d_ = GetUniqueVolumeNameForPath(L"D:\\");
    // Drains what setup printed, so a test's first read holds only its own output.
    TakeDebugOutput();
  }
  void TearDown() override {
    // Some tests switch tracing on; it is switched off here so the next test starts without it.
    traceEnabled = false;
    vss::RequestorWorldTest::TearDown();
  }

  static bool Contains(const std::wstring& text, const std::wstring& part) {
    return text.find(part) != std::wstring::npos;
  }
  static int Count(const std::wstring& text, const std::wstring& part) {
    int count = 0;
    // Each search resumes one past the last match, so overlapping matches count: "aa" in "aaa"
    // counts 2.
    for (auto at = text.find(part); at != std::wstring::npos; at = text.find(part, at + 1)) ++count;
    return count;
  }

  // Collects the notices, boxes and failures that the client reports, which the tests check.
  RecordingFront front_;
  std::wstring c_, d_;
};

TEST_F(CreateTest, WritersTakePartUnlessTheContextSaysNone) {
  vss::AddWriters({LedgerWriter()});
  traceEnabled = true;
  const struct {
    DWORD context;
    bool writers;
  } cases[] = {{0x19, false}, {0x10, false}, {0x9, true}, {0x0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.context);
    // Cleared and drained for each case, so each case's checks see only its own run.
    front_.notices.clear();
    TakeDebugOutput();
    VssClient client;
    ASSERT_TRUE(client.Initialize(c.context));
    ASSERT_TRUE(client.CreateSnapshotSet({d_, c_}, L"", {}, {}));
    const std::wstring output = TakeDebugOutput();
    EXPECT_EQ(Contains(output, L"(Gathering writer metadata...)"), c.writers);
    EXPECT_EQ(Contains(output, L"Discover directly excluded components ..."), c.writers);
    EXPECT_EQ(Contains(output, L"Preparing for backup ... "), c.writers);
    EXPECT_TRUE(
        Contains(output, L"Creating the shadow with pAsync parameter (DoSnapshotSet) ... "));
    EXPECT_TRUE(Contains(output, L"Shadow copy set succesfully created."));
    // The status check after the commit runs either way.
    EXPECT_TRUE(Contains(output, L"'\"m_pVssObject->GatherWriterStatus(&pAsync)\"'"));
    EXPECT_TRUE(Contains(output, L"\nList of created shadow copies: \n"));

    // One notice per volume, in the order given to CreateSnapshotSet (D: then C:), each carrying
    // the snapshot id at the same index and the set's id.
    ASSERT_EQ(front_.notices.size(), 2u);
    EXPECT_EQ(front_.notices[0].original_volume, d_);
    EXPECT_EQ(front_.notices[1].original_volume, c_);
    EXPECT_EQ(front_.notices[0].id, client.latestSnapshotIdList().at(0));
    EXPECT_EQ(front_.notices[1].id, client.latestSnapshotIdList().at(1));
    EXPECT_EQ(front_.notices[0].set_id, client.latestSnapshotSetID());
    EXPECT_TRUE(front_.boxes.empty());
  }
}

TEST_F(CreateTest, CompletingMarksOnlyIncludedComponentsThatAskForIt) {
  vss::AddWriters({LedgerWriter()});
  traceEnabled = true;
  VssClient client;
  ASSERT_TRUE(client.Initialize(0x9));
  ASSERT_TRUE(client.CreateSnapshotSet({d_}, L"", {}, {}));
  TakeDebugOutput();
  ASSERT_TRUE(client.BackupComplete());
  const std::wstring output = TakeDebugOutput();
  // Of the three components, only Current is both on D: and asks to be told, so exactly one call
  // is expected.
  EXPECT_EQ(Count(output, L"Executing COM call '\"m_pVssObject->SetBackupSucceeded("), 1);
  // Components are marked before the completion call starts.
  EXPECT_LT(output.find(L"- Mark all writers as succesfully backed up... "),
            output.find(L"Completing the backup (BackupComplete) ... "));
  EXPECT_TRUE(front_.boxes.empty());

  // With nothing on the set's volume, nothing is marked.
  VssClient other;
  ASSERT_TRUE(other.Initialize(0x9));
  // The only component on C:, Archive, is named in the third argument, and no call is expected.
  ASSERT_TRUE(other.CreateSnapshotSet({c_}, L"", {L"Ledger Writer:\\Books\\Archive"}, {}));
  TakeDebugOutput();
  ASSERT_TRUE(other.BackupComplete());
  EXPECT_EQ(Count(TakeDebugOutput(), L"SetBackupSucceeded("), 0);
}

TEST_F(CreateTest, TheDocumentIsSavedOnlyWhenAFileIsNamed) {
  VssClient client;
  ASSERT_TRUE(client.Initialize(0x19));
  ASSERT_TRUE(client.CreateSnapshotSet({d_}, L"C:\\backup.xml", {}, {}));
  const std::string bytes = ReadHostFile(L"C:\\backup.xml");
  ASSERT_GE(bytes.size(), 4u);
  // The checks expect two-byte characters, low byte first: the document opens with '<' and a zero
  // byte and ends with a zero pair.
  EXPECT_EQ(bytes.substr(0, 2), std::string("<\0", 2));
  EXPECT_EQ(bytes.substr(bytes.size() - 2), std::string(2, '\0'));
  // Comparing the npos test with false asserts that the message is present.
  EXPECT_EQ(
      TakeDebugOutput().find(L"Saving the backup components document ... ") == std::wstring::npos,
      false);

  VssClient without;
  ASSERT_TRUE(without.Initialize(0x19));
  ASSERT_TRUE(without.CreateSnapshotSet({d_}, L"", {}, {}));
  EXPECT_FALSE(Contains(TakeDebugOutput(), L"Saving the backup components document"));
}

TEST_F(CreateTest, AVReplicaTaskOnAnArrayWithoutReplicationShowsTheReplicationBox) {
  VssClient replicated;
  // 0x00040019 carries the VReplica bit 0x00040000; here the array still has replication, so the
  // set succeeds without a box.
  ASSERT_TRUE(replicated.Initialize(0x00040019));
  EXPECT_TRUE(replicated.CreateVReplicaSet({d_}, L"", {}, {}));
  EXPECT_TRUE(Contains(TakeDebugOutput(),
                       L"Creating the VReplica shadow with pAsync parameter (DoVReplicaSet) ... "));
  EXPECT_TRUE(front_.boxes.empty());

  // Clears the array's replication flag in the emulator, after which the same request is refused
  // with the replication box.
  emulator::CurrentArrayEmulator().Transact([](emulator::EmulatorState& state) {
    state.FindArray(vss::kArray)->flags &= ~RSCC_FLAG_REPLICATION;
    return true;
  });
  VssClient refused;
  ASSERT_TRUE(refused.Initialize(0x00040009));
  EXPECT_FALSE(refused.CreateVReplicaSet({d_}, L"", {}, {}));
  EXPECT_EQ(front_.BoxTexts(), std::vector<std::wstring>{kReplicationBox});
}

// Each step of a creation failing in turn: the box it shows, or none.
TEST_F(CreateTest, AFailedStepEndsTheCreationWithItsBoxOrNone) {
  const struct {
    const char* call;  // nullptr: the commit's asynchronous status
    std::uint32_t hr;
    const wchar_t* box;          // nullptr: none
    bool wait_succeeds = false;  // the commit's status comes only from QueryStatus
  } cases[] = {
      {"IVssBackupComponents::StartSnapshotSet", 0x80042316,
       L"Only one shadow copy creation operation can be in progress at one time. Wait to try "
       L"again.\n"},
      {"IVssBackupComponents::AddToSnapshotSet", 0x80042317,
       L"The volume has been added to the maximum space or number of shadow copy sets.\n"},
      {"IVssBackupComponents::DoSnapshotSet", 0x8007000E, kReplicationBox},
      {"IVssBackupComponents::GetSnapshotProperties", 0x80042308,
       L"The specified shadow copy does not exist or is not exposed.\n"},
      // A failed operation fails its wait, a guarded call with its box...
      {nullptr, 0x8004230F, L"VSS_E_UNEXPECTED_PROVIDER_ERROR"},
      {nullptr, 0x8007000E, kReplicationBox},
      // ...or, where the wait succeeds, only its status tells.
      {nullptr, 0x8004230F, nullptr, true},
      {nullptr, 0x8007000E, kReplicationBox, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call ? c.call : "the commit's status");
    front_.boxes.clear();
    front_.notices.clear();
    // Declared before the client, so each fault outlives it, and made anew each iteration, so no
    // fault carries into the next case.
    std::optional<vss::ScopedCallFault> fault;
    std::optional<vss::ScopedAsyncStatus> status;
    std::optional<vss::ScopedCallFault> wait;
    // Forcing the wait to succeed leaves QueryStatus as the only place where the injected status
    // shows.
    if (c.wait_succeeds) wait.emplace("IVssAsync::Wait", S_OK);
    if (c.call) {
      fault.emplace(c.call, static_cast<HRESULT>(c.hr));
    } else {
      status.emplace(static_cast<HRESULT>(c.hr));
    }
    VssClient client;
    ASSERT_TRUE(client.Initialize(0x19));
    EXPECT_FALSE(client.CreateSnapshotSet({d_}, L"", {}, {}));
    EXPECT_TRUE(front_.notices.empty());
    // Status 0x8004230F shows its box only when the wait fails and shows none with a successful
    // wait, while 0x8007000E shows the replication box either way.
    if (c.box) {
      EXPECT_EQ(front_.BoxTexts(), std::vector<std::wstring>{c.box});
    } else {
      EXPECT_TRUE(front_.boxes.empty());
    }
  }
}

TEST_F(CreateTest, AWriterFailingAtFreezeFailsTheCommit) {
  vss::AddWriters({LedgerWriter()});
  // The writer fails at freeze, which surfaces as the commit's wait failing, one box, and a last
  // failure recorded at the DoSnapshotSet step.
  vss::SetWriterFailure(L"Ledger Writer", vss::WriterFailure{vss::WriterPhase::kFreeze});
  VssClient client;
  ASSERT_TRUE(client.Initialize(0x9));
  EXPECT_FALSE(client.CreateSnapshotSet({d_}, L"", {}, {}));
  EXPECT_TRUE(Contains(TakeDebugOutput(), L"ERROR: COM call \"pAsync->Wait()\" failed."));
  EXPECT_EQ(front_.boxes.size(), 1u);
  ASSERT_FALSE(front_.failures.empty());
  EXPECT_EQ(front_.failures.back().step, L"DoSnapshotSet");
  EXPECT_TRUE(front_.notices.empty());
}

}  // namespace
}  // namespace vosk::client
