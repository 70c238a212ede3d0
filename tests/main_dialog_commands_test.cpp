// The main dialog's commands over the scripted dialog layer, against the
// real stand-in stack: creations on real worker threads (the Create button,
// the VReplica command, a due schedule), closing while one runs, Delete and
// Expose, and what the folder picker's Select button accepts.
#include <gtest/gtest.h>

#include <optional>

#include "client/engine/testing/recording_front.h"
#include "client/schedule/schedule_store.h"
#include "client/ui/dialog_engine_front.h"
#include "client/ui/dialog_messages.h"
#include "client/ui/dialog_templates.h"
#include "client/ui/select_folder_dialog.h"
#include "client/ui/vvss_client_dlg.h"
#include "com/apartment.h"
#include "requestor_world.h"
#include "ui/scripted_application.h"
#include "vss/call_faults.h"
#include "vss/catalogue.h"

namespace vosk::vss {
namespace {

using client::CVVSSClientDlg;
using Texts = std::vector<std::wstring>;

class MainDialogCommandsTest : public RequestorWorldTest {
 protected:
  void SetUp() override {
    RequestorWorldTest::SetUp();
    com::ForgetProcessSecurity();
  }
  // The scripted dialogs ignore a call naming a control their template
  // lacks, as every backend does; the handler must name none.
  void TearDown() override {
    EXPECT_TRUE(ui_.NoSuchControls().empty());
    RequestorWorldTest::TearDown();
  }

  // The dialog open with D: selected and its list built.
  void OpenOnD() {
    // The first Pump handles what the dialog posted on opening; Click(1) selects row 1, which is
    // D:, and the second Pump runs the snapshot-list rebuild that the selection posts.
    dialog_ = ui_.Open(client::kMainDialogTemplate, handler_);
    ui_.Pump();
    Volumes().Click(1);
    ui_.Pump();
  }

  ui::ScriptedListView& Volumes() { return dialog_->ScriptedList(IDC_VOLUME_LIST); }
  ui::ScriptedListView& Snapshots() { return dialog_->ScriptedList(IDC_SNAPSHOT_LIST); }

  // Only rows 0 and 1 are checked, the two volume rows these tests open with. VolumeAt is
  // dereferenced without a null check, so both rows must exist.
  bool AnyCreating() const {
    for (int row = 0; row < 2; ++row) {
      if (handler_.VolumeAt(row)->creating) return true;
    }
    return false;
  }
  // Handles messages, the workers' included, until no volume creates.
  void FinishCreations() {
    // PumpUntil returning false fails the test here instead of leaving a worker running into later
    // steps.
    ASSERT_TRUE(ui_.PumpUntil([&] { return !AnyCreating(); }));
  }

  Texts Numbers() {
    Texts numbers;
    // The first column of each snapshot row holds its displayed number.
    for (const auto& row : Snapshots().Cells()) numbers.push_back(row[0]);
    return numbers;
  }

  std::size_t CatalogueSize() { return ReadCatalogue()->size(); }

  // Members are built in declaration order: front_ needs ui_, installed_ needs front_ and handler_
  // needs ui_. Destruction runs in reverse, so installed_ goes before the front it installed.
  ui::ScriptedApplication ui_;
  client::DialogEngineFront front_{ui_};
  client::ScopedEngineFront installed_{front_};
  CVVSSClientDlg handler_{ui_};
  std::unique_ptr<ui::ScriptedDialog> dialog_;
};

TEST_F(MainDialogCommandsTest, CreateAsksMakesTheShadowCopyOnAWorkerAndComesBack) {
  OpenOnD();
  const std::wstring question = L"Are you sure to create a snapshot for volume D:\\ ?";
  // The queued IDNO declines the first question, so nothing starts and the image stays 0.
  ui_.QueueBoxAnswers({IDNO});
  EXPECT_TRUE(dialog_->Click(IDC_CREATE));
  EXPECT_EQ(ui_.BoxTexts(), Texts{question});
  EXPECT_FALSE(handler_.VolumeAt(1)->creating);
  EXPECT_EQ(Volumes().rows()[1].image, 0);
  EXPECT_TRUE(dialog_->IsControlEnabled(IDC_CREATE));

  client::TakeDebugOutput();
  // No answer is queued this time, and the creation starts.
  EXPECT_TRUE(dialog_->Click(IDC_CREATE));
  EXPECT_TRUE(handler_.VolumeAt(1)->creating);
  // Image 2 marks a creation started from the dialog; a scheduled one shows 3, a scheduled idle
  // volume 1, a plain one 0.
  EXPECT_EQ(Volumes().rows()[1].image, 2);
  EXPECT_FALSE(dialog_->IsControlEnabled(IDC_CREATE));
  // Click returns false while Create is disabled, so a second creation cannot start this way.
  EXPECT_FALSE(dialog_->Click(IDC_CREATE)) << "a second creation this way";
  FinishCreations();

  EXPECT_EQ(ui_.BoxTexts(), (Texts{question, question}));
  EXPECT_EQ(Volumes().rows()[1].image, 0);
  EXPECT_TRUE(dialog_->IsControlEnabled(IDC_CREATE));
  EXPECT_EQ(Numbers(), Texts{L"1"}) << "the new row, without a rebuild";
  EXPECT_TRUE(ui_.timers.empty()) << "no schedule to arm again";
  EXPECT_EQ(CatalogueSize(), 1u);
  const std::wstring trace = client::TakeDebugOutput();
  for (const wchar_t* line : {L"CreateSnapThreadFunc Start...\n",
                              L"  Attempting to create a shadow copy set... (volume D:\\)",
                              L"CreateSnapThreadFunc Stop\n", L"OnCreateSnapThreadFinished... \n",
                              L"Update volume item 1 image\n"}) {
    EXPECT_NE(trace.find(line), std::wstring::npos) << line;
  }
}

TEST_F(MainDialogCommandsTest, NothingStartsWithoutASelectedVolume) {
  OpenOnD();
  // ClickEmpty leaves no volume selected; both commands then refuse with the same box.
  Volumes().ClickEmpty();
  EXPECT_TRUE(dialog_->Click(IDC_CREATE));
  EXPECT_TRUE(dialog_->ChooseContextMenuItem(IDC_VOLUME_LIST, IDC_VREPLICA));
  EXPECT_EQ(ui_.BoxTexts(), (Texts{L"Please select a volume to create first.",
                                   L"Please select a volume to create first."}));
  EXPECT_FALSE(AnyCreating());
  // Pump handling nothing shows no worker or message was started by the refused commands.
  EXPECT_EQ(ui_.Pump(), 0);
}

TEST_F(MainDialogCommandsTest, TheVReplicaCommandDisablesItsOwnItemOnly) {
  OpenOnD();
  // The volume list's context menu holds one item, VReplica.
  ASSERT_EQ(dialog_->contextMenu(IDC_VOLUME_LIST).size(), 1u);
  EXPECT_TRUE(dialog_->ChooseContextMenuItem(IDC_VOLUME_LIST, IDC_VREPLICA));
  EXPECT_TRUE(handler_.VolumeAt(1)->creating);
  EXPECT_FALSE(dialog_->IsControlEnabled(IDC_VREPLICA));
  // Only the command that was used is disabled; Create stays enabled during a VReplica creation.
  EXPECT_TRUE(dialog_->IsControlEnabled(IDC_CREATE));
  FinishCreations();
  EXPECT_TRUE(dialog_->IsControlEnabled(IDC_VREPLICA));
  ASSERT_FALSE(ui_.BoxTexts().empty());
  EXPECT_EQ(ui_.BoxTexts()[0], L"Are you sure to start a VReplica for volume D:\\ ?");
}

TEST_F(MainDialogCommandsTest, AFailedCreationBringsTheVolumeBack) {
  OpenOnD();
  const ScopedCallFault refused("IVssBackupComponents::DoSnapshotSet", E_ACCESSDENIED);
  EXPECT_TRUE(dialog_->Click(IDC_CREATE));
  FinishCreations();
  EXPECT_EQ(Volumes().rows()[1].image, 0);
  EXPECT_TRUE(dialog_->IsControlEnabled(IDC_CREATE));
  EXPECT_EQ(Snapshots().ItemCount(), 0);
  // Two boxes: the confirmation question and the failure box, which the worker shows off the
  // dialog thread.
  ASSERT_EQ(ui_.Boxes().size(), 2u);
  EXPECT_FALSE(ui_.Boxes()[1].fromDialogThread) << "the worker's box";
}

// A commit that fails in VSS reaches the worker in either form a failed
// operation takes: its wait answers the failure, with the box of a failed
// call, or the wait succeeds and only the status tells, without one.
TEST_F(MainDialogCommandsTest, ACommitThatFailsInVssBringsTheVolumeBackEitherWay) {
  OpenOnD();
  // The creation's operations: the writers' metadata, the preparation and
  // the writers' status after it, then the commit.
  constexpr int kCommit = 4;
  for (const bool wait_succeeds : {false, true}) {
    SCOPED_TRACE(wait_succeeds ? "the status tells" : "the wait tells");
    const std::size_t boxes_before = ui_.BoxTexts().size();
    // The optional scopes the Wait fault to the second round only, and releases it when that
    // iteration ends.
    std::optional<ScopedCallFault> wait;
    if (wait_succeeds) wait.emplace("IVssAsync::Wait", S_OK, kCommit);
    const ScopedAsyncStatus vetoed(VSS_E_PROVIDER_VETO, kCommit);
    EXPECT_TRUE(dialog_->Click(IDC_CREATE));
    FinishCreations();
    // One hit shows the commit's status was read exactly once in each round.
    EXPECT_EQ(vetoed.hits(), 1);
    EXPECT_EQ(Volumes().rows()[1].image, 0);
    EXPECT_TRUE(dialog_->IsControlEnabled(IDC_CREATE));
    EXPECT_EQ(Snapshots().ItemCount(), 0);
    const Texts all = ui_.BoxTexts();
    // Only this round's boxes, sliced from the count taken before the click.
    const Texts boxes(all.begin() + static_cast<long>(boxes_before), all.end());
    const std::wstring question = L"Are you sure to create a snapshot for volume D:\\ ?";
    // When the wait fails, its error is boxed as VSS_E_PROVIDER_VETO after the question. When it
    // succeeds, the veto shows only in the status and no error box appears.
    EXPECT_EQ(boxes, wait_succeeds ? Texts{question} : (Texts{question, L"VSS_E_PROVIDER_VETO"}));
  }
}

TEST_F(MainDialogCommandsTest, ADueScheduleCreatesUnlessItsVolumeIsCreating) {
  client::ScheduleSettings daily{};
  daily.enabled = 1;
  // The schedule is stored for D: before the dialog opens, so opening arms its timer and shows
  // image 1.
  ASSERT_TRUE(client::WriteScheduleSettings(VolumeOfDisk(1), daily));
  OpenOnD();
  client::VolumeItem& d = *handler_.VolumeAt(1);
  EXPECT_EQ(Volumes().rows()[1].image, 1);

  // Firing the timer disarms it and posts WM_SCHEDULE_DUE, which is checked but not delivered
  // here.
  ui_.Fire(d.schedule.m_timerId);
  EXPECT_EQ(d.schedule.m_timerId, 0u) << "disarmed when it fires";
  EXPECT_EQ(ui_.posted.back().message, client::WM_SCHEDULE_DUE);
  // Deliver only the due message: the creation is still running after it.
  client::TakeDebugOutput();
  // Sent directly with lParam pointing at the volume name; 0 means the scheduled creation started.
  EXPECT_EQ(
      ui_.SendMessageToDialog(client::WM_SCHEDULE_DUE, 0, reinterpret_cast<LPARAM>(&d.volumeName)),
      0);
  EXPECT_TRUE(d.creating);
  EXPECT_EQ(Volumes().rows()[1].image, 3);
  // Unlike a creation from the Create button, a scheduled one leaves Create enabled.
  EXPECT_TRUE(dialog_->IsControlEnabled(IDC_CREATE)) << "a scheduled creation";

  // A second due message for a volume that is still creating returns -1 and logs that a creation
  // is already running.
  EXPECT_EQ(
      ui_.SendMessageToDialog(client::WM_SCHEDULE_DUE, 0, reinterpret_cast<LPARAM>(&d.volumeName)),
      -1);
  const std::wstring trace = client::TakeDebugOutput();
  EXPECT_NE(trace.find(L"(OnSchedStart..." + d.volumeName + L" [D:\\]) \n"), std::wstring::npos);
  EXPECT_NE(trace.find(L"It's already creating a snapshot now.\n"), std::wstring::npos);
  // The timer stays disarmed for as long as the creation runs.
  EXPECT_EQ(d.schedule.m_timerId, 0u);

  FinishCreations();
  EXPECT_NE(d.schedule.m_timerId, 0u) << "armed again when the creation ended";
  EXPECT_EQ(ui_.timers.size(), 1u);
  EXPECT_EQ(Volumes().rows()[1].image, 1);
  // A scheduled creation asks no question, so no box at all is shown.
  EXPECT_TRUE(ui_.Boxes().empty());
}

TEST_F(MainDialogCommandsTest, ClosingWhileCreatingAsksOnce) {
  OpenOnD();
  ASSERT_TRUE(dialog_->Click(IDC_CREATE));
  const std::wstring question =
      L"It's creating a snapshot for volume D:\\.\nIf you exit the program now, this process "
      L"will be cancelled.\n\nAre you sure to exit ?";
  ui_.QueueBoxAnswers({IDNO});
  // IDNO keeps the dialog open and IDYES ends it; each close attempt asks the question once, so it
  // appears twice.
  dialog_->CloseWindow();
  EXPECT_FALSE(dialog_->ended());
  ui_.QueueBoxAnswers({IDYES});
  dialog_->CloseWindow();
  EXPECT_TRUE(dialog_->ended());
  const Texts boxes = ui_.BoxTexts();
  EXPECT_EQ(std::count(boxes.begin(), boxes.end(), question), 2);
  // The worker is not waited for; this test waits, so that it ends here.
  ASSERT_TRUE(ui_.PumpUntil([&] { return !AnyCreating(); }));
}

TEST_F(MainDialogCommandsTest, TheScheduleCommandArmsOnceStoresAndCancelsNothing) {
  OpenOnD();
  const std::wstring d = VolumeOfDisk(1);
  int runs = 0;
  bool enable = true;
  // The script runs on each opening of the schedule dialog. It sets the checkbox to match enable,
  // then confirms with Enter.
  ui_.ScriptDialog(IDD_SCHEDULE, [&](ui::ScriptedDialog& dialog) {
    ++runs;
    if (dialog.IsChecked(IDC_ENABLE_SCHEDULE) != enable) {
      dialog.Click(IDC_ENABLE_SCHEDULE);
    }
    dialog.PressEnter();
  });
  dialog_->Click(IDC_SCHEDULE);
  dialog_->Click(IDC_SCHEDULE);
  EXPECT_EQ(runs, 2);
  // Confirming the same enabled settings twice still leaves a single timer.
  EXPECT_EQ(ui_.timers.size(), 1u) << "confirmed twice, armed once";
  EXPECT_EQ(Volumes().rows()[1].image, 1);
  const client::ScheduleSettings stored = client::ReadScheduleSettings(d);
  EXPECT_EQ(stored.enabled, 1);
  // The stored settings match the handler's in-memory copy of D:'s settings.
  EXPECT_EQ(stored, handler_.VolumeAt(1)->settings);

  const UINT_PTR armed = handler_.VolumeAt(1)->schedule.m_timerId;
  ui_.ScriptDialog(IDD_SCHEDULE, [&](ui::ScriptedDialog& dialog) {
    dialog.Click(IDC_ENABLE_SCHEDULE);
    // The checkbox is toggled but Escape cancels, so neither the timer nor the store changes.
    dialog.PressEscape();
  });
  dialog_->Click(IDC_SCHEDULE);
  EXPECT_EQ(handler_.VolumeAt(1)->schedule.m_timerId, armed);
  EXPECT_EQ(client::ReadScheduleSettings(d), stored) << "a cancel writes nothing";

  enable = false;
  ui_.ScriptDialog(IDD_SCHEDULE, [&](ui::ScriptedDialog& dialog) {
    // With enable false, a toggle then Enter disables the schedule, which removes the timer and
    // resets the image to 0.
    dialog.Click(IDC_ENABLE_SCHEDULE);
    dialog.PressEnter();
  });
  dialog_->Click(IDC_SCHEDULE);
  EXPECT_TRUE(ui_.timers.empty());
  EXPECT_EQ(Volumes().rows()[1].image, 0);
  EXPECT_EQ(client::ReadScheduleSettings(d).enabled, 0);

  Volumes().ClickEmpty();
  // With no volume selected, the command boxes instead of opening the dialog. The count of 4 is
  // the 2 + 1 + 1 runs above, so this fifth click ran none.
  dialog_->Click(IDC_SCHEDULE);
  EXPECT_EQ(ui_.BoxTexts(), std::vector<std::wstring>{L"No volume selected."});
  EXPECT_EQ(ui_.DialogsRun().size(), 4u);
}

class SnapshotCommandsTest : public MainDialogCommandsTest {
 protected:
  void MakeFourOnD() {
    // Four copies of D:, each in its own set, numbered 1 to 4 in the list.
    for (int i = 0; i < 4; ++i) MakeSet(Initialized(VSS_CTX_APP_ROLLBACK).get(), {L"D:\\"});
  }
};

TEST_F(SnapshotCommandsTest, DeleteAsksWithTheNumbersAndRenumbersWhatIsLeft) {
  MakeFourOnD();
  OpenOnD();
  ASSERT_EQ(Numbers(), (Texts{L"1", L"2", L"3", L"4"}));
  // The first Delete has nothing selected and boxes. Row 1 (number 2) is then declined with IDNO.
  // Adding row 2 makes the last Delete remove numbers 2 and 3, leaving numbers 1 and 2.
  dialog_->Click(IDC_DELETE);
  Snapshots().Click(1);
  ui_.QueueBoxAnswers({IDNO});
  dialog_->Click(IDC_DELETE);
  Snapshots().CtrlClick(2);
  dialog_->Click(IDC_DELETE);
  EXPECT_EQ(ui_.BoxTexts(), (Texts{L"Please select a snapshot to delete.",
                                   L"Are you sure to delete the snapshot 2 ?",
                                   L"Are you sure to delete the snapshots 2 3 ?"}));
  EXPECT_EQ(Numbers(), (Texts{L"1", L"2"}));
  EXPECT_EQ(CatalogueSize(), 2u);
}

TEST_F(SnapshotCommandsTest, AFailedDeletionKeepsItsRowAndTheOthersGoOn) {
  MakeFourOnD();
  OpenOnD();
  // Row 2 holds number 3; rows 1 to 3 hold numbers 2, 3 and 4.
  const VSS_ID third = handler_.SnapshotAt(2)->m_prop.m_SnapshotId;
  for (int row : {1, 2, 3}) Snapshots().CtrlClick(row);
  // From the last up: the second deletion is row 3's.
  const ScopedCallFault refused("IVssBackupComponents::DeleteSnapshots", E_ACCESSDENIED, 2);
  dialog_->Click(IDC_DELETE);
  EXPECT_EQ(ui_.BoxTexts().front(), L"Are you sure to delete the snapshots 2 3 4 ?");
  // Number 4 goes first, number 3's deletion fails and number 2 goes on. What is left is number 1
  // and the failed copy, renumbered 2 at row 1.
  EXPECT_EQ(Numbers(), (Texts{L"1", L"2"}));
  EXPECT_EQ(handler_.SnapshotAt(1)->m_prop.m_SnapshotId, third);
  EXPECT_EQ(CatalogueSize(), 2u);
}

TEST_F(SnapshotCommandsTest, ExposeExposesTheFirstSelectedRowUnderTheChosenFolder) {
  MakeFourOnD();
  OpenOnD();
  // With no snapshot selected, the command boxes and no picker opens.
  EXPECT_TRUE(dialog_->Click(IDC_EXPOSE));
  EXPECT_EQ(ui_.BoxTexts(), Texts{L"Please select a snapshot to expose."});
  EXPECT_TRUE(ui_.FolderPickersRun().empty());

  Snapshots().Click(1);
  Snapshots().CtrlClick(3);
  const auto before = Snapshots().Cells();
  // Rows 1 and 3 are selected; no picker is scripted, so it returns cancelled and no cell changes.
  dialog_->Click(IDC_EXPOSE);  // the picker is cancelled
  EXPECT_EQ(ui_.FolderPickersRun(), Texts{L"Select folder"});
  EXPECT_EQ(Snapshots().Cells(), before);

  // OnSelect receives the typed field and the folder being browsed, and its answer decides whether
  // the picker reports IDOK.
  ui_.ScriptFolderPicker([](ui::FolderPickerHandler& picker) {
    return picker.OnSelect(L"C:\\old\\", L"C:\\") ? IDOK : IDCANCEL;
  });
  ui_.QueueBoxAnswers({IDYES});  // create C:\old
  dialog_->Click(IDC_EXPOSE);
  auto after = Snapshots().Cells();
  // Only the first selected row, row 1, gets the exposed name in column 1; row 3 is untouched.
  EXPECT_EQ(after[1][1], L"C:\\old\\");
  after[1][1] = before[1][1];
  EXPECT_EQ(after, before) << "only the exposed name changes";
  // GetSelectedPath is static and holds the last path the picker accepted.
  EXPECT_EQ(client::CSelectFolderDialog::GetSelectedPath(), L"C:\\old\\");
}

TEST_F(MainDialogCommandsTest, TheFolderPickersSelectButton) {
  WriteHostFile(L"C:\\file.txt", "a file");
  struct Case {
    const wchar_t* field;
    const wchar_t* browsing;
    std::vector<int> answers;
    bool accepted;
    Texts boxes;
    const wchar_t* chosen;
  };
  // Appended to the path in the question asked when a typed path does not exist.
  const std::wstring missing = L"\n\nThis path does not exist. Do you want to create it?";
  const Case cases[] = {
      {L"", L"C:\\", {}, true, {}, L"C:\\"},
      {L"C:\\Windows", L"D:\\", {IDNO}, false, {L"C:\\Windows" + missing}, nullptr},
      {L"C:\\a\\b\\c\\", L"C:\\", {IDYES}, true, {L"C:\\a\\b\\c" + missing}, L"C:\\a\\b\\c\\"},
      {L"C:\\a\\b\\c", L"C:\\", {}, true, {}, L"C:\\a\\b\\c\\"},
      {L"\\\\server\\share", L"C:\\", {}, false, {L"Invalid Folder"}, nullptr},
      {L"C:\\a\\\\b", L"C:\\", {}, false, {L"Invalid Folder"}, nullptr},
      {L"C:\\file.txt", L"C:\\", {}, true, {}, L"C:\\file.txt\\"},
      {L"D:", L"C:\\", {}, true, {}, L"D:\\"},
      {L"Q:", L"C:\\", {IDYES}, false, {L"Q:" + missing, L"Could not create folder:\nQ:"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.field);
    // Each case gets a fresh application, so boxes and queued answers do not carry over; the
    // host's folders do carry over.
    ui::ScriptedApplication ui;
    for (int answer : c.answers) ui.QueueBoxAnswers({answer});
    client::CSelectFolderDialog picker(ui, L"Select folder");
    EXPECT_EQ(picker.OnSelect(c.field, c.browsing), c.accepted);
    EXPECT_EQ(ui.BoxTexts(), c.boxes);
    // Only the Invalid Folder boxes have their type checked; they are error boxes.
    if (c.boxes == Texts{L"Invalid Folder"}) {
      EXPECT_EQ(ui.Boxes()[0].type, static_cast<UINT>(MB_OK | MB_ICONERROR));
    }
    if (c.chosen != nullptr) {
      EXPECT_EQ(client::CSelectFolderDialog::GetSelectedPath(), c.chosen);
    }
  }
}

}  // namespace
}  // namespace vosk::vss
