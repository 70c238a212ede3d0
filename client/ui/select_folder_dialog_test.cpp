// The folder picker's "Select" over real folders of the machine the test
// runs on: the stand-in's host on Linux, the system's folders on Windows
// (Wine's in the Wine lane), so that its existence check and its folder
// creation meet the platform's own calls. Single-threaded.
#include "client/ui/select_folder_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contract/contract_world.h"
#include "ui/scripted_application.h"
#include "vosk_platform.h"

namespace vosk::client {
namespace {

using Texts = std::vector<std::wstring>;

TEST(SelectFolderDialog, KeepsAFolderThatIsThereOrMadeAndRefusesTheRest) {
  const contract::ScratchFolder scratch;
  scratch.MakeFolder(L"there");
  scratch.MakeFile(L"file.txt", "a file");
  const std::wstring missing = L"\n\nThis path does not exist. Do you want to create it?";
  const std::wstring no_drive = std::wstring(1, contract::MissingDriveLetter()) + L":";
  const struct {
    std::wstring field;
    std::vector<int> answers;
    bool accepted;
    Texts boxes;
    std::wstring chosen;  // empty: nothing chosen
  } rows[] = {
      // An empty field takes the folder being browsed.
      {L"", {}, true, {}, scratch.path() + L"\\"},
      {scratch.Below(L"there\\"), {}, true, {}, scratch.Below(L"there\\")},
      {scratch.Below(L"new\\deeper"),
       {IDNO},
       false,
       {scratch.Below(L"new\\deeper") + missing},
       L""},
      {scratch.Below(L"new\\deeper"),
       {IDYES},
       true,
       {scratch.Below(L"new\\deeper") + missing},
       scratch.Below(L"new\\deeper\\")},
      // Existence is all that is asked of the path.
      {scratch.Below(L"file.txt"), {}, true, {}, scratch.Below(L"file.txt\\")},
      {L"\\\\server\\share", {}, false, {L"Invalid Folder"}, L""},
      {no_drive + L"\\folder",
       {IDYES},
       false,
       {no_drive + L"\\folder" + missing, L"Could not create folder:\n" + no_drive + L"\\folder"},
       L""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.field));
    ui::ScriptedApplication application;
    for (const int answer : row.answers) application.QueueBoxAnswers({answer});
    CSelectFolderDialog picker(application, L"Select folder");
    EXPECT_EQ(picker.OnSelect(row.field, scratch.path() + L"\\"), row.accepted);
    EXPECT_EQ(application.BoxTexts(), row.boxes);
    if (!row.chosen.empty()) {
      EXPECT_EQ(CSelectFolderDialog::GetSelectedPath(), row.chosen);
    }
  }
  EXPECT_NE(GetFileAttributesW(scratch.Below(L"new\\deeper").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace vosk::client
