// Exposing a shadow copy through the client's engine: every refusal the
// engine makes itself, and exposures that show the shadow copy's files, over
// the real service, provider, array and host volumes.
#include <gtest/gtest.h>

#include "client/engine/testing/recording_front.h"
#include "client/engine/vssclient.h"
#include "requestor_world.h"
#include "vss/call_faults.h"
#include "vss/catalogue.h"

namespace vosk::client {
namespace {

constexpr UINT kErrorBox = MB_OK | MB_ICONERROR;

class ExposeTest : public vss::RequestorWorldTest {
 protected:
  void SetUp() override {
    vss::RequestorWorldTest::SetUp();
    WriteHostFile(L"D:\\reports.txt", "before");
    auto backup = Initialized(VSS_CTX_NAS_ROLLBACK);
    shadow_ = MakeSet(backup.get(), {L"D:\\"}).at(0);
    WriteHostFile(L"D:\\reports.txt", "after");
    ASSERT_TRUE(client_.Initialize(0xFFFFFFFF));
  }

  // The one box shown since the last look, and the lines written.
  std::pair<RecordedBox, std::wstring> Refusal() {
    // EXPECT rather than ASSERT, so a missing box is reported and the test goes on; the empty
    // check then keeps back() off an empty vector, and the default box fails the text comparison.
    EXPECT_EQ(front_.boxes.size(), 1u);
    const RecordedBox box = front_.boxes.empty() ? RecordedBox{} : front_.boxes.back();
    // Clearing the boxes means the next call sees only boxes shown after this one.
    front_.boxes.clear();
    return {box, TakeDebugOutput()};
  }

  RecordingFront front_;
  VssClient client_;
  VSS_ID shadow_{};
};

// C:\full holds a file, so it is not empty, and C:\plain.txt is a file, not a directory. The
// refusals below expect the bare drive C: to be judged as a letter in use, and every other target
// as a folder.
TEST_F(ExposeTest, TargetsThatWouldHideFilesOrAreNotThereAreRefused) {
  ASSERT_EQ(SHCreateDirectoryExW(nullptr, L"C:\\full", nullptr), ERROR_SUCCESS);
  WriteHostFile(L"C:\\full\\.hidden", "x");
  WriteHostFile(L"C:\\plain.txt", "x");
  const struct {
    const wchar_t* target;
    const wchar_t* line;
    const wchar_t* box;
  } cases[] = {
      {L"C:", L"\nERROR: the second parameter to -el [C:] is a drive letter already in use!\n",
       L"C: is a drive letter already in use!"},
      {L"C:\\", L"\nERROR: the second parameter to -el [C:\\] is not an empty directory!\n",
       L"C:\\ is not an empty directory!"},
      {L"C:\\full",
       L"\nERROR: the second parameter to -el [C:\\full\\] is not an empty directory!\n",
       L"C:\\full\\ is not an empty directory!"},
      {L"C:\\missing",
       L"\nERROR: the second parameter to -el [C:\\missing\\] is not a valid directory!\n",
       L"C:\\missing\\ is not a valid directory!"},
      {L"C:\\plain.txt",
       L"\nERROR: the second parameter to -el [C:\\plain.txt\\] is not a valid directory!\n",
       L"C:\\plain.txt\\ is not a valid directory!"},
  };
  // Drains what SetUp wrote, so each output read in the loop holds only that attempt's lines.
  TakeDebugOutput();
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.target));
    EXPECT_FALSE(client_.ExposeSnapshotLocally(shadow_, c.target));
    const auto [box, output] = Refusal();
    EXPECT_EQ(box.text, c.box);
    EXPECT_EQ(box.type, kErrorBox);
    EXPECT_TRUE(output.ends_with(c.line)) << ToUtf8(output);
  }

  // An ID made of sevens that no copy in the catalogue carries; X: is a free letter, so only the
  // unknown ID can cause the refusal.
  EXPECT_FALSE(client_.ExposeSnapshotLocally({7, 7, 7, {7}}, L"X:"));
  const auto [box, output] = Refusal();
  EXPECT_EQ(box.text, L"There is no snapshot with the given ID.");
  EXPECT_EQ(box.type, kErrorBox);
  EXPECT_TRUE(output.ends_with(L"\nERROR: there is no snapshot with the given ID\n"));
  // Reading X:\reports.txt still yields "(missing)", so the refusal exposed nothing.
  EXPECT_EQ(ReadHostFile(L"X:\\reports.txt"), "(missing)");
}

TEST_F(ExposeTest, AFreeLetterShowsTheFilesAsTheyWereAndOnlyOnce) {
  TakeDebugOutput();
  ASSERT_TRUE(client_.ExposeSnapshotLocally(shadow_, L"X:"));
  const std::wstring output = TakeDebugOutput();
  EXPECT_TRUE(output.ends_with(L"- Shadow copy exposed as 'X:'\n"));
  EXPECT_NE(output.find(L"- Checking if 'X:' is a valid drive letter ...\n"), std::wstring::npos);
  // X: shows the copy's "before" while D: keeps the live "after".
  EXPECT_EQ(ReadHostFile(L"X:\\reports.txt"), "before");
  EXPECT_EQ(ReadHostFile(L"D:\\reports.txt"), "after");
  EXPECT_TRUE(front_.boxes.empty());

  // The properties of the exposed copy, reported through the front's notices, now name X: as its
  // exposed name.
  ASSERT_TRUE(client_.GetSnapshotProperties(shadow_));
  EXPECT_EQ(front_.notices.back().exposed_name, L"X:");

  ASSERT_EQ(SHCreateDirectoryExW(nullptr, L"C:\\again", nullptr), ERROR_SUCCESS);
  // C:\again is a fresh empty folder, so this refusal comes from the copy itself after its first
  // exposure, not from the target.
  EXPECT_FALSE(client_.ExposeSnapshotLocally(shadow_, L"C:\\again"));
  const auto [box, lines] = Refusal();
  EXPECT_EQ(box.text, L"Client-accessible (SFSF) snapshots cannot be exposed.");
  EXPECT_TRUE(lines.ends_with(L"\nERROR: Client-accessible (SFSF) snapshots cannot be exposed.\n"));
}

// Only the system's own provider makes client-accessible shadow copies, so
// the catalogue is given one: the hardware provider's copy, marked so.
TEST_F(ExposeTest, AClientAccessibleCopyIsRefusedBeforeTheTargetIsLookedAt) {
  vss::ChangeCatalogue([&](std::vector<vss::ShadowCopy>& copies) {
    for (vss::ShadowCopy& copy : copies) {
      // Only the copy made in SetUp is marked; other catalogue entries keep their attributes.
      if (IsEqualGUID(copy.id, shadow_)) copy.attributes |= VSS_VOLSNAP_ATTR_CLIENT_ACCESSIBLE;
    }
    return true;
  });
  TakeDebugOutput();
  EXPECT_FALSE(client_.ExposeSnapshotLocally(shadow_, L"C:"));
  const auto [box, output] = Refusal();
  EXPECT_EQ(box.text,
            L"The snapshot ID identifies a Client Accessible snapshot which cannot be exposed.");
  EXPECT_EQ(box.type, kErrorBox);
  EXPECT_TRUE(
      output.ends_with(L"\nERROR: the snapshot ID identifies a Client Accessible snapshot which "
                       L"cannot be exposed\n"))
      << ToUtf8(output);
  // No target check is logged, and C: would otherwise be refused as a letter in use, so the
  // attribute is judged first.
  EXPECT_EQ(output.find(L"- Checking if"), std::wstring::npos);
  EXPECT_EQ(ReadHostFile(L"X:\\reports.txt"), "(missing)");
}

TEST_F(ExposeTest, AnEmptyFolderGetsItsBackslashAndShowsTheFiles) {
  ASSERT_EQ(SHCreateDirectoryExW(nullptr, L"C:\\old\\q4", nullptr), ERROR_SUCCESS);
  TakeDebugOutput();
  // Given without a trailing backslash; the log and the exposed name both carry one.
  ASSERT_TRUE(client_.ExposeSnapshotLocally(shadow_, L"C:\\old\\q4"));
  const std::wstring output = TakeDebugOutput();
  EXPECT_NE(output.find(L"- Checking if 'C:\\old\\q4\\' is a valid empty directory ...\n"),
            std::wstring::npos);
  EXPECT_TRUE(output.ends_with(L"- Shadow copy exposed as 'C:\\old\\q4\\'\n"));
  EXPECT_EQ(ReadHostFile(L"C:\\old\\q4\\reports.txt"), "before");
}

TEST_F(ExposeTest, AFailedExposureShowsThePlainBox) {
  // Makes ExposeSnapshot itself fail. The box that results is plain MB_OK with a trailing newline,
  // unlike the error-icon refusals the engine raises itself.
  const vss::ScopedCallFault fault("IVssBackupComponents::ExposeSnapshot", VSS_E_OBJECT_NOT_FOUND);
  EXPECT_FALSE(client_.ExposeSnapshotLocally(shadow_, L"X:"));
  ASSERT_EQ(front_.boxes.size(), 1u);
  EXPECT_EQ(front_.boxes[0].text, L"The specified shadow copy does not exist or is not exposed.\n");
  EXPECT_EQ(front_.boxes[0].type, MB_OK);
}

}  // namespace
}  // namespace vosk::client
