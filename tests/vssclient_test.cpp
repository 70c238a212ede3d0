// The client's requestor engine end to end: VssClient over the stand-in
// VSS service, the VoskVss provider, the emulated array and the host's
// volumes, with what it shows and traces read back from the real debugger
// output and a recording front.
#include "client/engine/vssclient.h"

#include <gtest/gtest.h>

#include "client/engine/guid_helpers.h"
#include "client/engine/testing/recording_front.h"
#include "client/engine/trace.h"
#include "requestor_world.h"
#include "vss/call_faults.h"

namespace vosk::client {
namespace {

// Every context bit set. Passed to Initialize, it makes the client call SetContext with it, and
// context() then reads back 0xFFFFFFFF, as the last case of the first test shows.
constexpr DWORD kAll = 0xFFFFFFFF;
// The box the front shows when a deletion or a property lookup names a shadow copy that is no
// longer there. The deletion test compares against it after ids[0] has already been deleted once.
constexpr const wchar_t* kNotFound =
    L"The specified shadow copy does not exist or is not exposed.\n";

// Tests the client through the requestor world, with front_ collecting what the client shows.
// Debug output is drained with TakeDebugOutput before each step, so every comparison sees only
// that step's lines.
class VssClientTest : public vss::RequestorWorldTest {
 protected:
  // traceEnabled is a global, so it is reset before the base teardown. Without this, a test that
  // turns tracing on would add ENTER/EXIT lines to the output of later tests.
  void TearDown() override {
    traceEnabled = false;
    vss::RequestorWorldTest::TearDown();
  }

  // A persistent set without writers of `volumes`, made as any requestor
  // would; its id and its shadow copies' ids.
  static std::pair<VSS_ID, std::vector<VSS_ID>> PersistentSet(
      const std::vector<std::wstring>& volumes) {
    // MakeSet returns only the copies' ids. The set id is read back from the first copy's
    // properties, since every copy made in one set carries the same m_SnapshotSetId.
    auto backup = Initialized(VSS_CTX_NAS_ROLLBACK);
    const std::vector<VSS_ID> ids = MakeSet(backup.get(), volumes);
    VSS_SNAPSHOT_PROP prop{};
    EXPECT_EQ(backup->GetSnapshotProperties(ids.at(0), &prop), S_OK);
    const VSS_ID set_id = prop.m_SnapshotSetId;
    // The GUID is copied out of prop before this call releases prop's strings.
    VssFreeSnapshotProperties(&prop);
    return {set_id, ids};
  }

  // Ids in the order the front received its notices, so a comparison checks both which copies were
  // reported and in what order.
  std::vector<VSS_ID> NoticedIds() const {
    std::vector<VSS_ID> ids;
    for (const RecordedNotice& notice : front_.notices) ids.push_back(notice.id);
    return ids;
  }

  // Substring test for outputs that also hold lines from other layers. EXPECT_EQ on
  // TakeDebugOutput is used only where a step's whole output is pinned.
  static bool Contains(const std::wstring& text, const std::wstring& part) {
    return text.find(part) != std::wstring::npos;
  }

  RecordingFront front_;
};

// Context 0 skips SetContext and prints no setting line. Any other context is set and echoed as
// eight lowercase hex digits, so 0xFFFFFFFF appears as 0xffffffff.
TEST_F(VssClientTest, InitializeSetsEveryContextButTheDefault) {
  const struct {
    DWORD context;
    const wchar_t* line;  // none for the default
  } cases[] = {
      {0x00000000, nullptr},
      {0x00000009, L"- Setting the VSS context to: 0x00000009\n"},
      {0x00040009, L"- Setting the VSS context to: 0x00040009\n"},
      {0x00000019, L"- Setting the VSS context to: 0x00000019\n"},
      {0xFFFFFFFF, L"- Setting the VSS context to: 0xffffffff\n"},
  };
  // Turns tracing on so that the ENTER and EXIT lines of Initialize are written.
  traceEnabled = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.context);
    // Drains what the previous case left, so the output read after Initialize belongs to this case
    // alone.
    TakeDebugOutput();
    VssClient client;
    ASSERT_TRUE(client.Initialize(c.context));
    EXPECT_EQ(client.context(), c.context);
    const std::wstring output = TakeDebugOutput();
    EXPECT_TRUE(Contains(output, L"] ENTER VssClient::Initialize\n"));
    EXPECT_TRUE(
        Contains(output, L"Executing COM call '\"CreateVssBackupComponents(&m_pVssObject)\"'"));
    EXPECT_TRUE(Contains(output, L"Executing COM call '\"m_pVssObject->InitializeForBackup()\"'"));
    // The SetContext call line and the setting line appear together, and only for a nonzero
    // context.
    EXPECT_EQ(Contains(output, L"Executing COM call '\"m_pVssObject->SetContext(dwContext)\"'"),
              c.line != nullptr);
    EXPECT_EQ(Contains(output, L"- Setting the VSS context"), c.line != nullptr);
    if (c.line) {
      EXPECT_TRUE(Contains(output, c.line));
    }
    EXPECT_TRUE(Contains(output, L"] EXIT VssClient::Initialize\n"));
  }
  // Checked once after the loop: none of the successful initialisations showed a box.
  EXPECT_TRUE(front_.boxes.empty());

  // Passing an XML document makes Initialize use the InitializeForBackup overload that takes it as
  // a BSTR.
  VssClient with_document;
  ASSERT_TRUE(with_document.Initialize(kAll, L"<BackupComponents/>"));
  EXPECT_TRUE(Contains(TakeDebugOutput(),
                       L"'\"m_pVssObject->InitializeForBackup(CComBSTR(xmlDoc.c_str()))\"'"));
}

// Waits on real asynchronous operations of the service that end with each
// status.
TEST_F(VssClientTest, AsyncOperationsSucceedUnlessTheirStatusIsAFailure) {
  const struct {
    std::uint32_t status;
    bool result;
    const wchar_t* box;
    const wchar_t* text;
  } cases[] = {
      {0x0004230A, true, nullptr, nullptr},
      {0x0004230B, true, nullptr, nullptr},
      {0x8007000E, false, L"VReplica task can not be performed due to internal errors.\n",
       L"E_OUTOFMEMORY"},
      {0x8004230F, false, nullptr, L"VSS_E_UNEXPECTED_PROVIDER_ERROR"},
  };
  VssClient client;
  ASSERT_TRUE(client.Initialize(kAll));
  // A separate backup object from the world starts the asynchronous operations. The client only
  // waits on them through WaitAndCheckForAsyncOperation.
  const ComPtr<IVssBackupComponents> backup = Initialized(VSS_CTX_BACKUP);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    front_.boxes.clear();
    TakeDebugOutput();
    // The wait succeeds and the status tells the failure.
    const vss::ScopedCallFault wait_succeeds("IVssAsync::Wait", S_OK);
    // Sets the status that the next asynchronous operation ends with. hits() equal to 1 shows that
    // exactly one operation took it.
    const vss::ScopedAsyncStatus status(static_cast<HRESULT>(c.status));
    ComPtr<IVssAsync> async;
    // GatherWriterStatus serves here only as a source of a real IVssAsync.
    ASSERT_EQ(backup->GatherWriterStatus(async.put()), S_OK);
    EXPECT_EQ(client.WaitAndCheckForAsyncOperation(async.get()), c.result);
    EXPECT_EQ(status.hits(), 1);
    const std::wstring output = TakeDebugOutput();
    EXPECT_TRUE(output.starts_with(L"(Waiting for the asynchronous operation to finish...)\n"));
    // Of the two failing statuses, only 0x8007000E shows a box. 0x8004230F fails with its error
    // lines but shows no box.
    if (c.box) {
      EXPECT_EQ(front_.BoxTexts(), std::vector<std::wstring>{c.box});
    } else {
      EXPECT_TRUE(front_.boxes.empty());
    }
    if (c.text) {
      wchar_t returned[64];
      // The HRESULT is formatted as the client prints it, eight lowercase hex digits: 0x8007000E
      // becomes "- Returned HRESULT = 0x8007000e".
      std::swprintf(returned, 64, L"- Returned HRESULT = 0x%08x\n", c.status);
      // Matching through "- Please" checks that the error text is followed directly by the advice
      // line.
      EXPECT_TRUE(
          Contains(output, std::wstring(L"Error during the last asynchronous operation.\n") +
                               returned + L"- Error text: " + c.text + L"\n- Please"))
          << output;
    } else {
      EXPECT_FALSE(Contains(output, L"Error during"));
    }
  }
}

// A wait on an operation that failed answers its failure, as Windows' does:
// a guarded call that fails, with its box, reported as the failure of the
// step that started the operation.
TEST_F(VssClientTest, AWaitThatAnswersTheOperationsFailureIsAFailedGuardedCall) {
  // Without a forced Wait, Wait itself answers the failure. The client then reports the failure of
  // "pAsync->Wait()" instead of the asynchronous-error lines, and records one failure for the
  // GatherWriterStatus step carrying the status as its code.
  const struct {
    std::uint32_t status;
    const wchar_t* box;
  } cases[] = {
      {0x8007000E, L"VReplica task can not be performed due to internal errors.\n"},
      {0x8004230F, L"VSS_E_UNEXPECTED_PROVIDER_ERROR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    front_.boxes.clear();
    front_.failures.clear();
    TakeDebugOutput();
    // Set before the client is made, so the operation started inside client.GatherWriterStatus is
    // the one that ends with this status.
    const vss::ScopedAsyncStatus status(static_cast<HRESULT>(c.status));
    VssClient client;
    ASSERT_TRUE(client.Initialize(kAll));
    EXPECT_FALSE(client.GatherWriterStatus());
    const std::wstring output = TakeDebugOutput();
    wchar_t returned[64];
    std::swprintf(returned, 64, L"- Returned HRESULT = 0x%08x\n", c.status);
    EXPECT_TRUE(
        Contains(output, std::wstring(L"ERROR: COM call \"pAsync->Wait()\" failed.\n") + returned))
        << output;
    EXPECT_FALSE(Contains(output, L"Error during the last asynchronous operation."));
    EXPECT_EQ(front_.BoxTexts(), std::vector<std::wstring>{c.box});
    ASSERT_EQ(front_.failures.size(), 1u);
    EXPECT_EQ(front_.failures[0].step, L"GatherWriterStatus");
    EXPECT_EQ(front_.failures[0].code, static_cast<HRESULT>(c.status));
  }
}

// On an empty system the query still succeeds and prints a returned HRESULT of 1. Only a query for
// all copies (the null set id) adds the "There are no shadow copies" line.
TEST_F(VssClientTest, AnEmptySystemListsNothing) {
  const struct {
    VSS_ID set;
    const wchar_t* output;
  } cases[] = {
      {GUID_NULL,
       L"\nQuerying all shadow copies in the system ...\n"
       L"- Returned HRESULT = 0x00000001\n"
       L"\nThere are no shadow copies in the system\n"},
      {{0xabcdef01, 0x2345, 0x6789, {0xab, 0xcd, 0xef, 1, 2, 3, 4, 5}},
       L"\nQuerying all shadow copies with the SnapshotSetID "
       L"{abcdef01-2345-6789-abcd-ef0102030405} ...\n"
       L"- Returned HRESULT = 0x00000001\n"},
  };
  for (const auto& c : cases) {
    VssClient client;
    ASSERT_TRUE(client.Initialize(kAll));
    TakeDebugOutput();
    EXPECT_TRUE(client.QuerySnapshotSet(c.set));
    EXPECT_EQ(TakeDebugOutput(), c.output);
    EXPECT_TRUE(front_.notices.empty());
  }
}

TEST_F(VssClientTest, ListingHandsOnEveryShadowCopyOrThoseOfOneSet) {
  // Two sets made in order. A null set id lists every copy in creation order: the first set's C:
  // and D: copies, then the second set's D: copy.
  const auto [first_set, first_ids] = PersistentSet({L"C:\\", L"D:\\"});
  const auto [second_set, second_ids] = PersistentSet({L"D:\\"});

  VssClient client;
  ASSERT_TRUE(client.Initialize(kAll));
  ASSERT_TRUE(client.QuerySnapshotSet(GUID_NULL));
  std::vector<VSS_ID> all = first_ids;
  all.insert(all.end(), second_ids.begin(), second_ids.end());
  EXPECT_EQ(NoticedIds(), all);
  // notices[0] is the first set's C: copy, which lives on disk 0. notices[2], the third copy, is
  // the second set's only copy, so it carries second_set.
  EXPECT_EQ(front_.notices[0].original_volume, VolumeOfDisk(0));
  EXPECT_EQ(front_.notices[2].set_id, second_set);

  // Cleared so the set-specific query's notices are compared on their own.
  front_.notices.clear();
  ASSERT_TRUE(client.QuerySnapshotSet(second_set));
  EXPECT_EQ(NoticedIds(), second_ids);
  EXPECT_TRUE(front_.boxes.empty());
}

TEST_F(VssClientTest, PropertiesAndDeletionOfOneShadowCopy) {
  const auto [set_id, ids] = PersistentSet({L"C:\\", L"D:\\"});
  VssClient client;
  ASSERT_TRUE(client.Initialize(kAll));
  // A property lookup sends one notice for the copy asked: ids[1], the D: copy, whose original
  // volume is disk 1's.
  ASSERT_TRUE(client.GetSnapshotProperties(ids[1]));
  ASSERT_EQ(front_.notices.size(), 1u);
  EXPECT_EQ(front_.notices[0].id, ids[1]);
  EXPECT_EQ(front_.notices[0].original_volume, VolumeOfDisk(1));

  // Made first: the text is made by a guarded call, with its own line.
  const std::wstring id = Guid2WString(ids[0]);
  // Drains everything before the deletion, including the line Guid2WString wrote.
  TakeDebugOutput();
  EXPECT_TRUE(client.DeleteSnapshot(ids[0]));
  // A successful deletion prints only its progress line.
  EXPECT_EQ(TakeDebugOutput(), L"- Deleting shadow copy " + id + L" ...\n");
  front_.notices.clear();
  ASSERT_TRUE(client.QuerySnapshotSet(GUID_NULL));
  EXPECT_EQ(NoticedIds(), std::vector<VSS_ID>{ids[1]});
  EXPECT_TRUE(front_.boxes.empty());

  TakeDebugOutput();
  // Deleting the same id a second time fails. The client prints the not-deleted id and the
  // HRESULT, then the failed guarded call with the same HRESULT, and shows the not-found box once.
  EXPECT_FALSE(client.DeleteSnapshot(ids[0]));
  EXPECT_EQ(TakeDebugOutput(),
            L"- Deleting shadow copy " + id +
                L" ...\n"
                L"Error while deleting shadow copies...\n"
                L"- Last shadow copy that could not be deleted: " +
                id +
                L"\n"
                L"- Returned HRESULT = 0x80042308\n"
                L"\nERROR: COM call L\"m_pVssObject->DeleteSnapshots(snapshotID, "
                L"VSS_OBJECT_SNAPSHOT,FALSE,&lSnapshots,&idNonDeleted)\" failed.\n"
                L"- Returned HRESULT = 0x80042308\n");
  EXPECT_EQ(front_.BoxTexts(), std::vector<std::wstring>{kNotFound});

  front_.boxes.clear();
  // The lookup of the deleted copy fails with the same box as the repeated deletion.
  EXPECT_FALSE(client.GetSnapshotProperties(ids[0]));
  EXPECT_EQ(front_.BoxTexts(), std::vector<std::wstring>{kNotFound});
}

TEST_F(VssClientTest, ProvidersAreFoundByIdWithoutABox) {
  traceEnabled = true;
  VssClient client;
  ASSERT_TRUE(client.Initialize(kAll));
  TakeDebugOutput();
  ProviderProperties provider;
  // A null provider id fails at once. The output check shows that no query is issued and that no
  // box appears.
  EXPECT_FALSE(client.GetProviderProperties(GUID_NULL, provider));
  const std::wstring output = TakeDebugOutput();
  EXPECT_TRUE(Contains(output, L"ENTER VssClient::GetProviderProperties\n"));
  EXPECT_TRUE(Contains(output, L"EXIT VssClient::GetProviderProperties\n"));
  EXPECT_FALSE(Contains(output, L"Query")) << "no query for a null id";

  const auto [set_id, ids] = PersistentSet({L"D:\\"});
  ASSERT_TRUE(client.GetSnapshotProperties(ids[0]));
  // The lambda scopes the property holder and the second backup object, so both are gone before
  // the provider lookup. It reads the provider that made the D: copy.
  const VSS_ID voskvss = [&] {
    SnapshotProperties prop;
    ComPtr<IVssBackupComponents> backup = Initialized(VSS_CTX_ALL);
    EXPECT_EQ(backup->GetSnapshotProperties(ids[0], prop.out()), S_OK);
    return prop.get().m_ProviderId;
  }();
  ASSERT_TRUE(client.GetProviderProperties(voskvss, provider));
  EXPECT_EQ(provider.get().m_ProviderId, voskvss);
  EXPECT_EQ(std::wstring(provider.get().m_pwszProviderName), L"Vosk VSS Hardware Provider");
  EXPECT_NE(provider.get().m_pwszProviderVersion, nullptr);

  // An id that matches no provider fails quietly: the empty box list after this call covers both
  // failed lookups.
  EXPECT_FALSE(client.GetProviderProperties({1, 2, 3, {4}}, provider));
  EXPECT_TRUE(front_.boxes.empty());
}

// Each step of the initialisation failing in turn, through the real
// backup-components object.
TEST_F(VssClientTest, AFailedInitialisationStepShowsItsBoxAndEndsIt) {
  // The steps run as CreateVssBackupComponents, InitializeForBackup, SetContext, SetBackupState.
  // The context is recorded only once SetContext succeeds, so it stays 0 when a fault hits at or
  // before that step and is already 9 when SetBackupState fails.
  const struct {
    const char* call;
    std::uint32_t hr;
    const wchar_t* box;
    DWORD context_after;
  } cases[] = {
      {"CreateVssBackupComponents", 0x80070005, L"Access is denied.\r\n", 0},
      {"IVssBackupComponents::InitializeForBackup", 0x80042301, L"VSS_E_BAD_STATE", 0},
      {"IVssBackupComponents::SetContext", 0x8004231B, L"VSS_E_UNSUPPORTED_CONTEXT", 0},
      {"IVssBackupComponents::SetBackupState", 0x8007000E,
       L"VReplica task can not be performed due to internal errors.\n", 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    front_.boxes.clear();
    // Makes the named call return hr. hits() equal to 1 shows the step was reached once, so every
    // step before it passed.
    const vss::ScopedCallFault fault(c.call, static_cast<HRESULT>(c.hr));
    VssClient client;
    // A nonzero context is needed so the SetContext step runs and can be faulted.
    EXPECT_FALSE(client.Initialize(9));
    EXPECT_EQ(fault.hits(), 1);
    EXPECT_EQ(client.context(), c.context_after);
    EXPECT_EQ(front_.BoxTexts(), std::vector<std::wstring>{c.box});
  }
}

TEST_F(VssClientTest, AnOperationThatCannotBeWaitedOnFails) {
  VssClient client;
  ASSERT_TRUE(client.Initialize(kAll));
  const ComPtr<IVssBackupComponents> backup = Initialized(VSS_CTX_BACKUP);
  const struct {
    const char* call;
    std::uint32_t hr;
    const wchar_t* box;
  } cases[] = {
      {"IVssAsync::Wait", 0x8000FFFF, L"E_UNEXPECTED"},
      {"IVssAsync::QueryStatus", 0x8007000E,
       L"VReplica task can not be performed due to internal errors.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    front_.boxes.clear();
    // Either a failed Wait or a failed QueryStatus makes the wait answer false, with a single box
    // carrying that call's error.
    const vss::ScopedCallFault fault(c.call, static_cast<HRESULT>(c.hr));
    ComPtr<IVssAsync> async;
    ASSERT_EQ(backup->GatherWriterStatus(async.put()), S_OK);
    EXPECT_FALSE(client.WaitAndCheckForAsyncOperation(async.get()));
    EXPECT_EQ(fault.hits(), 1);
    EXPECT_EQ(front_.BoxTexts(), std::vector<std::wstring>{c.box});
  }
}

TEST_F(VssClientTest, ListingStopsAtAFailedQueryOrFetch) {
  const auto [set_id, ids] = PersistentSet({L"C:\\", L"D:\\"});
  VssClient client;
  ASSERT_TRUE(client.Initialize(kAll));
  {
    // Nothing to do with replication, and still its text.
    const vss::ScopedCallFault fault("IVssBackupComponents::Query", E_OUTOFMEMORY);
    // A failed Query ends the listing before any copy is reported: no notices.
    EXPECT_FALSE(client.QuerySnapshotSet(GUID_NULL));
    EXPECT_EQ(
        front_.BoxTexts(),
        std::vector<std::wstring>{L"VReplica task can not be performed due to internal errors.\n"});
    EXPECT_TRUE(front_.notices.empty());
  }
  front_.boxes.clear();
  {
    // Only ids[0] is noticed, so the first fetch went through and the listing stopped at the
    // failed one, showing its box.
    const vss::ScopedCallFault fault("IVssEnumObject::Next", E_UNEXPECTED, 2);
    EXPECT_FALSE(client.QuerySnapshotSet(GUID_NULL));
    EXPECT_EQ(NoticedIds(), std::vector<VSS_ID>{ids[0]});
    EXPECT_EQ(front_.BoxTexts(), std::vector<std::wstring>{L"E_UNEXPECTED"});
  }
  front_.boxes.clear();
  {
    const vss::ScopedCallFault fault("IVssBackupComponents::Query", E_ACCESSDENIED);
    ProviderProperties provider;
    // A non-null id does issue the query, unlike the null id earlier, so the faulted Query shows
    // its box.
    EXPECT_FALSE(client.GetProviderProperties({1, 2, 3, {4}}, provider));
    EXPECT_EQ(front_.BoxTexts(), std::vector<std::wstring>{L"Access is denied.\r\n"});
  }
  front_.boxes.clear();
  {
    const vss::ScopedCallFault fault("IVssBackupComponents::DeleteSnapshots", VSS_E_PROVIDER_VETO);
    const std::wstring id = Guid2WString(ids[0]);
    TakeDebugOutput();
    EXPECT_FALSE(client.DeleteSnapshot(ids[0]));
    // The not-deleted line prints what the failed DeleteSnapshots left in idNonDeleted, which is
    // the null id here, not the id that was asked.
    EXPECT_TRUE(Contains(TakeDebugOutput(),
                         L"- Last shadow copy that could not be deleted: "
                         L"{00000000-0000-0000-0000-000000000000}\n"));
    EXPECT_EQ(front_.BoxTexts(), std::vector<std::wstring>{L"VSS_E_PROVIDER_VETO"});
  }
}

}  // namespace
}  // namespace vosk::client
