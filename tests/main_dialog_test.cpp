// The client's main dialog over the scripted dialog layer, against the real
// VSS stand-in, provider and emulated array: its start-up, the two lists,
// the rebuild on every new selection, the rows the engine's notices add or
// update, the About box, minimised painting and dragging, and the end.
#include <gtest/gtest.h>

#include "client/schedule/schedule_store.h"
#include "client/ui/about_dlg.h"
#include "client/ui/dialog_engine_front.h"
#include "client/ui/dialog_messages.h"
#include "client/ui/dialog_templates.h"
#include "client/ui/vvss_client_app.h"
#include "client/ui/vvss_client_dlg.h"
#include "com/apartment.h"
#include "requestor_world.h"
#include "ui/scripted_application.h"

namespace vosk::vss {
namespace {

using client::CVVSSClientDlg;
using Cells = std::vector<std::vector<std::wstring>>;

// A fixed shadow-copy id for the hand-built notices; two notices with this id make the second
// update the row the first one added, as the later-notice test shows.
constexpr VSS_ID kOtherId = {0x0badf00d, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};

// A single scripted application drives everything here. The engine front is installed over it for
// the fixture's life, and the main dialog handler is bound to the same application. Members are
// built in declaration order, so ui_ already exists when front_ and handler_ take it.
class MainDialogTest : public RequestorWorldTest {
 protected:
  void SetUp() override {
    RequestorWorldTest::SetUp();
    // COM security is process-wide, and the dialog sets it while it starts. Forgetting it before
    // each test lets that call succeed again; the security test instead sets it first so that the
    // dialog's call fails.
    com::ForgetProcessSecurity();
  }
  // The scripted dialogs ignore a call naming a control their template
  // lacks, as every backend does; the handler must name none.
  void TearDown() override {
    // This is checked before the base tear-down, so every call made to a missing control during
    // the test counts.
    EXPECT_TRUE(ui_.NoSuchControls().empty());
    RequestorWorldTest::TearDown();
  }

  // The main dialog made and initialised, with its first messages handled.
  std::unique_ptr<ui::ScriptedDialog> Open() {
    auto dialog = ui_.Open(client::kMainDialogTemplate, handler_);
    // Runs the messages that were posted while the dialog initialised, so the first volume's
    // shadow-copy list is already built when Open returns.
    ui_.Pump();
    return dialog;
  }

  // Shadow copies that outlive their requestor, one set per volume given.
  void MakePersistentSets(const std::vector<std::wstring>& volumes) {
    for (const std::wstring& volume : volumes) {
      // Each volume gets its own requestor in the app-rollback context, and its set outlives that
      // requestor. A volume named twice gets two sets: {C, D, D} leaves one copy on C and two on
      // D.
      const auto backup = Initialized(VSS_CTX_APP_ROLLBACK);
      MakeSet(backup.get(), {volume});
    }
  }

  static VSS_SNAPSHOT_PROP Notice(const std::wstring& volume, const VSS_ID& id,
                                  const wchar_t* exposedName, LONG attributes) {
    // The volume and exposed-name fields point into the caller's strings. Those strings must stay
    // alive until Deliver returns; the const_cast only fits them to the struct's non-const fields.
    VSS_SNAPSHOT_PROP prop{};
    prop.m_SnapshotId = id;
    prop.m_pwszOriginalVolumeName = const_cast<wchar_t*>(volume.c_str());
    prop.m_pwszExposedName = const_cast<wchar_t*>(exposedName);
    prop.m_lSnapshotAttributes = attributes;
    return prop;
  }

  LRESULT Deliver(const VSS_SNAPSHOT_PROP& prop) {
    // Sent synchronously, with the notice's address in lParam. The result is the handler's answer:
    // the tests expect 0 when a row is added or updated and -1 when the notice is set aside.
    return ui_.SendMessageToDialog(client::WM_SNAPSHOT_PROPERTIES, 0,
                                   reinterpret_cast<LPARAM>(&prop));
  }

  static std::vector<std::wstring> Column(const ui::ScriptedListView& list, int column) {
    std::vector<std::wstring> texts;
    // The index is not bounds-checked, so column must be below every row's cell count.
    for (const auto& row : list.Cells()) texts.push_back(row[static_cast<std::size_t>(column)]);
    return texts;
  }

  ui::ScriptedApplication ui_;
  client::DialogEngineFront front_{ui_};
  // Keeps front_ installed while the fixture lives; it is declared after front_, so it is
  // destroyed before it.
  client::ScopedEngineFront installed_{front_};
  CVVSSClientDlg handler_{ui_};
};

TEST_F(MainDialogTest, OpensWithTheFixedVolumesAndTheFirstOnesShadowCopies) {
  // C gets one set and D gets two. Only C's single copy is listed at first, because C is the row
  // selected when the dialog starts.
  MakePersistentSets({L"C:\\", L"D:\\", L"D:\\"});
  const auto dialog = Open();
  EXPECT_TRUE(ui_.Boxes().empty());
  EXPECT_EQ(dialog->icon(), IDR_MAINFRAME);
  ASSERT_EQ(dialog->systemMenu().size(), 1u);
  // The About item's command id, the same value the system-menu test sends.
  EXPECT_EQ(dialog->systemMenu()[0].commandId, 0x0010u);
  EXPECT_EQ(dialog->systemMenu()[0].text, L"&About Lumarra M3100 VSS Client");

  auto& volumes = dialog->ScriptedList(IDC_VOLUME_LIST);
  // Only fixed drives are listed, each once, even though D carries two sets.
  EXPECT_EQ(Column(volumes, 0), (std::vector<std::wstring>{L"C:\\", L"D:\\"}));
  ASSERT_TRUE(volumes.smallImages().has_value());
  EXPECT_EQ(volumes.smallImages()->bitmapId, IDB_VOLUMES);
  EXPECT_EQ(volumes.smallImages()->imageWidth, 16);
  EXPECT_EQ(volumes.smallImages()->maskColour, 0x00FF00FFu);
  EXPECT_EQ(volumes.rows()[0].image, 0);
  // The first row starts selected and focused; this selection is what fills the shadow-copy list
  // with C's copies.
  EXPECT_EQ(volumes.rows()[0].state, static_cast<UINT>(LVIS_SELECTED | LVIS_FOCUSED));
  EXPECT_EQ(handler_.VolumeAt(0)->volumeName, VolumeOfDisk(0));
  EXPECT_EQ(handler_.VolumeAt(1)->root, L"D:\\");
  EXPECT_FALSE(handler_.VolumeAt(1)->creating);

  auto& snapshots = dialog->ScriptedList(IDC_SNAPSHOT_LIST);
  ASSERT_EQ(snapshots.columns().size(), 4u);
  // Four centred columns with fixed pixel widths, checked in order.
  const std::pair<const wchar_t*, int> columns[] = {
      {L"No.", 35}, {L"Exposed Name", 130}, {L"Creation Time", 150}, {L"Provider", 280}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(snapshots.columns()[i].heading, columns[i].first);
    EXPECT_EQ(snapshots.columns()[i].widthPixels, columns[i].second);
    EXPECT_EQ(snapshots.columns()[i].format, LVCFMT_CENTER);
  }
  EXPECT_EQ(snapshots.ExtendedStyle(), LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);

  ASSERT_EQ(snapshots.ItemCount(), 1);
  const auto row = snapshots.Cells()[0];
  EXPECT_EQ(row[0], L"1");
  // The persistent copy is not exposed, so its exposed name shows as N/A.
  EXPECT_EQ(row[1], L"N/A");
  // The creation time depends on the emulated clock, so only its presence is checked.
  EXPECT_FALSE(row[2].empty());
  EXPECT_EQ(row[3], L"Vosk VSS Hardware Provider 1.0");
}

TEST_F(MainDialogTest, EachNewSelectionRebuildsTheListNumberedFromOne) {
  // Copies are made for D before C, yet row 0 is still C: the single row at 127 is C's one copy.
  MakePersistentSets({L"D:\\", L"C:\\", L"D:\\", L"D:\\"});
  const auto dialog = Open();
  auto& volumes = dialog->ScriptedList(IDC_VOLUME_LIST);
  auto& snapshots = dialog->ScriptedList(IDC_SNAPSHOT_LIST);
  EXPECT_EQ(Column(snapshots, 0), (std::vector<std::wstring>{L"1"}));

  volumes.Click(1);
  // Clicking D posts exactly one message, and handling it rebuilds the list with D's three copies
  // numbered 1 to 3.
  EXPECT_EQ(ui_.Pump(), 1);
  EXPECT_EQ(Column(snapshots, 0), (std::vector<std::wstring>{L"1", L"2", L"3"}));
  for (int row = 0; row < 3; ++row) {
    // The handler's stored copy of each notice has its original-volume pointer cleared.
    EXPECT_EQ(handler_.SnapshotAt(row)->m_prop.m_pwszOriginalVolumeName, nullptr)
        << "a row keeps no text of the notice";
  }

  // Selecting the selected volume again posts nothing.
  const std::size_t posted = ui_.posted.size();
  // Clicking the row that is already selected posts nothing, so no rebuild happens.
  volumes.Click(1);
  EXPECT_EQ(ui_.posted.size(), posted);

  volumes.Click(0);
  // Going back to C rebuilds the list from scratch: one row numbered 1, not four rows.
  EXPECT_EQ(ui_.Pump(), 1);
  EXPECT_EQ(Column(snapshots, 0), (std::vector<std::wstring>{L"1"}));
  EXPECT_TRUE(ui_.Boxes().empty());
}

TEST_F(MainDialogTest, NoticesOfAnotherVolumeCountOnlyWhenNoVolumeIsSelected) {
  const auto dialog = Open();
  auto& snapshots = dialog->ScriptedList(IDC_SNAPSHOT_LIST);
  const std::wstring otherVolume = VolumeOfDisk(1);
  // With C selected, a notice for disk 1's volume is answered -1 and adds no row.
  EXPECT_EQ(Deliver(Notice(otherVolume, kOtherId, nullptr, 0)), -1);
  EXPECT_EQ(snapshots.ItemCount(), 0);

  dialog->ScriptedList(IDC_VOLUME_LIST).ClickEmpty();
  EXPECT_EQ(ui_.Pump(), 0) << "a deselection rebuilds nothing";
  // Once no volume is selected, notices from any volume are listed. The second notice, with a
  // different id and an unknown volume, adds a second row.
  EXPECT_EQ(Deliver(Notice(otherVolume, kOtherId, nullptr, 0)), 0);
  EXPECT_EQ(Deliver(Notice(L"\\\\?\\Volume{elsewhere}\\", GUID_NULL, nullptr, 0)), 0);
  EXPECT_EQ(Column(snapshots, 0), (std::vector<std::wstring>{L"1", L"2"}));
  // The notices carry no provider id, so the provider column falls back to N/A.
  EXPECT_EQ(Column(snapshots, 3), (std::vector<std::wstring>{L"N/A", L"N/A"}))
      << "an unknown provider";
}

TEST_F(MainDialogTest, ALaterNoticeOfTheSameShadowCopyChangesOnlyItsExposedName) {
  const auto dialog = Open();
  auto& snapshots = dialog->ScriptedList(IDC_SNAPSHOT_LIST);
  const std::wstring volume = VolumeOfDisk(0);
  struct Case {
    const wchar_t* exposedName;
    LONG attributes;
    const wchar_t* shown;
  };
  // The same id three times over. The exposed name is shown only when EXPOSED_LOCALLY is set;
  // remote exposure alone shows N/A, just like no exposure at all.
  const Case cases[] = {
      {L"C:\\old", 0, L"N/A"},  // named, but not exposed locally
      {L"C:\\old", VSS_VOLSNAP_ATTR_EXPOSED_LOCALLY | VSS_VOLSNAP_ATTR_PERSISTENT, L"C:\\old"},
      {L"\\\\host\\share", VSS_VOLSNAP_ATTR_EXPOSED_REMOTELY, L"N/A"},
  };
  std::vector<std::wstring> others;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.attributes);
    VSS_SNAPSHOT_PROP prop = Notice(volume, kOtherId, c.exposedName, c.attributes);
    // The timestamp changes on each notice to prove the row keeps the time from its first notice.
    prop.m_tsCreationTimestamp = 116444736000000000 + c.attributes;  // differs each time
    EXPECT_EQ(Deliver(prop), 0);
    ASSERT_EQ(snapshots.ItemCount(), 1);
    auto row = snapshots.Cells()[0];
    EXPECT_EQ(row[1], c.shown);
    EXPECT_EQ(handler_.SnapshotAt(0)->m_prop.m_lSnapshotAttributes, c.attributes);
    // The exposed-name cell is dropped, and the rest of the row is compared with the first case's
    // row.
    row.erase(row.begin() + 1);
    if (others.empty()) others = row;
    EXPECT_EQ(row, others) << "number, time and provider stay as first made";
  }
}

TEST_F(MainDialogTest, WithoutAFixedDriveBothListsStayEmpty) {
  // Disk 0's volume now reports as removable and D is unmounted, which leaves no fixed drive at
  // all.
  win32::SetDriveType(VolumeOfDisk(0), win32::DriveType::kRemovable);
  win32::UnmountVolume(L"D:");
  MakePersistentSets({});
  const auto dialog = Open();
  EXPECT_EQ(dialog->ScriptedList(IDC_VOLUME_LIST).ItemCount(), 0);
  // With no row to select, nothing is posted and no rebuild runs.
  EXPECT_TRUE(ui_.posted.empty());
  EXPECT_EQ(dialog->ScriptedList(IDC_SNAPSHOT_LIST).ItemCount(), 0);
  // The shadow-copy columns are still made even though no volume exists.
  EXPECT_EQ(dialog->ScriptedList(IDC_SNAPSHOT_LIST).ColumnCount(), 4);
  EXPECT_TRUE(ui_.Boxes().empty());
}

TEST_F(MainDialogTest, WhenCOMSecurityCannotBeSetTheDialogOpensEmpty) {
  // Setting COM security first makes the dialog's own attempt fail, and the box shows the system's
  // text for that failure.
  ASSERT_EQ(CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT_PRIVACY,
                                 RPC_C_IMP_LEVEL_IDENTIFY, nullptr, EOAC_NONE, nullptr),
            S_OK);
  const auto dialog = Open();
  ASSERT_EQ(ui_.Boxes().size(), 1u);
  EXPECT_EQ(ui_.Boxes()[0].text,
            L"Security must be initialized before any interfaces are marshalled or unmarshalled. "
            L"It cannot be changed once initialized.\r\n");
  EXPECT_EQ(dialog->ScriptedList(IDC_VOLUME_LIST).ItemCount(), 0);
  // The column set-up comes after COM, so it never happens here.
  EXPECT_EQ(dialog->ScriptedList(IDC_SNAPSHOT_LIST).ColumnCount(), 0);
  EXPECT_TRUE(ui_.posted.empty());
  EXPECT_EQ(dialog->systemMenu().size(), 1u) << "what comes before COM is there";
}

TEST_F(MainDialogTest, AnEnabledScheduleIsArmedAndShownUntilTheDialogGoes) {
  client::ScheduleSettings daily{};
  daily.enabled = 1;
  daily.start = 1797400000;  // 2026-12-15
  // The enabled schedule is stored for disk 1's volume, which is D, the second row.
  ASSERT_TRUE(client::WriteScheduleSettings(VolumeOfDisk(1), daily));
  {
    const auto dialog = Open();
    const auto& volumes = dialog->ScriptedList(IDC_VOLUME_LIST);
    EXPECT_EQ(volumes.rows()[0].image, 0);
    // Image 1 marks the volume that has an enabled schedule.
    EXPECT_EQ(volumes.rows()[1].image, 1);
    const client::CSchedule& schedule = handler_.VolumeAt(1)->schedule;
    ASSERT_NE(schedule.m_timerId, 0u);
    EXPECT_EQ(ui_.timers.size(), 1u);
    EXPECT_EQ(schedule.m_message, client::WM_SCHEDULE_DUE);
    // The timer's lParam points at the volume name held in the handler's own entry, so that entry
    // must not move while the timer is armed.
    EXPECT_EQ(schedule.m_lParam, reinterpret_cast<LPARAM>(&handler_.VolumeAt(1)->volumeName));
    EXPECT_EQ(handler_.VolumeAt(1)->settings, daily);
  }
  // Destroying the dialog takes its timer with it.
  EXPECT_TRUE(ui_.timers.empty());
}

TEST_F(MainDialogTest, TheSystemMenuItemShowsTheAboutBox) {
  const auto dialog = Open();
  std::wstring text;
  // The script runs when the About box is shown: it reads the text, then presses Enter to close
  // the box.
  ui_.ScriptDialog(IDD_ABOUTBOX, [&](ui::ScriptedDialog& about) {
    text = about.ControlText(IDC_ABOUT_TEXT);
    about.PressEnter();
  });
  dialog->ChooseSystemMenuItem(0xF060);  // SC_CLOSE is not ours
  EXPECT_TRUE(ui_.DialogsRun().empty());
  // The command is compared with its low bits masked off, so 0x0013 still opens the About box.
  dialog->ChooseSystemMenuItem(0x0010 | 0x3);  // the low bits are the platform's
  EXPECT_EQ(ui_.DialogsRun(), (std::vector<int>{IDD_ABOUTBOX}));
  EXPECT_EQ(text, L"Lumarra M3100 VSS Client\nBuild number 1.0.0.2");
}

TEST_F(MainDialogTest, MinimisedItPaintsTheIconInTheMiddle) {
  const auto dialog = Open();
  // When the window is not minimised, OnPaint returns false and the icon is not drawn.
  EXPECT_FALSE(handler_.OnPaint());
  dialog->iconic = true;
  EXPECT_TRUE(handler_.OnPaint());
  ASSERT_EQ(dialog->drawnIcons.size(), 1u);
  const SIZE client = dialog->ClientSize();
  EXPECT_EQ(dialog->drawnIcons[0].iconId, IDR_MAINFRAME);
  // The 32-pixel icon is centred. For a client area 36 pixels wide, x = (36 - 32 + 1) / 2 = 2.
  EXPECT_EQ(dialog->drawnIcons[0].x, (client.cx - 32 + 1) / 2);
  EXPECT_EQ(dialog->drawnIcons[0].y, (client.cy - 32 + 1) / 2);
}

TEST_F(MainDialogTest, MinimisedItIsDraggedAsTheProgramIcon) {
  const auto dialog = Open();
  // DragIcon answers 0 unless the window is minimised.
  EXPECT_EQ(dialog->DragIcon(), 0) << "only a minimised window is asked";
  dialog->iconic = true;
  EXPECT_EQ(dialog->DragIcon(), IDR_MAINFRAME);
}

TEST_F(MainDialogTest, ExitAndEscapeCloseTheDialog) {
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "Exit");
    // Each pass opens a new dialog with its own handler, and that dialog sets COM security again,
    // so the security state is forgotten first.
    com::ForgetProcessSecurity();
    CVVSSClientDlg handler(ui_);
    const auto dialog = ui_.Open(client::kMainDialogTemplate, handler);
    ui_.Pump();
    if (escape) {
      dialog->PressEscape();
    } else {
      EXPECT_TRUE(dialog->Click(IDC_EXIT));
    }
    // Exit and Escape only post the close, so the dialog ends on the next Pump.
    EXPECT_FALSE(dialog->ended()) << "the close message is posted";
    ui_.Pump();
    EXPECT_TRUE(dialog->ended());
  }
}

// The program refuses a Windows it was not made for before any dialog.
TEST_F(MainDialogTest, TheProgramRunsOnServer2003AndEverySix) {
  struct Case {
    DWORD major;
    DWORD minor;
    bool runs;
  };
  // 5.2 and every 6.x run; 5.1, 4.0 and 10.0 are refused before any dialog is shown.
  const Case cases[] = {{5, 2, true},  {6, 0, true},   {6, 3, true},
                        {5, 1, false}, {10, 0, false}, {4, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.major << "." << c.minor);
    win32::SetWindowsVersion({c.major, c.minor, 1000, L""});
    com::ForgetProcessSecurity();
    // A fresh application per case, so the dialog and box counts belong to that case alone.
    ui::ScriptedApplication ui;
    // The script pumps the start-up messages, then presses Exit and pumps again to let the main
    // dialog end.
    ui.ScriptDialog(IDD_VVSSCLIENT_DIALOG, [&](ui::ScriptedDialog& main) {
      ui.Pump();
      main.Click(IDC_EXIT);
      ui.Pump();
    });
    // InitInstance returns false whether the dialog ran or the version was refused.
    EXPECT_FALSE(client::CVVSSClientApp(ui).InitInstance());
    EXPECT_EQ(ui.DialogsRun().size(), c.runs ? 1u : 0u);
    if (c.runs) {
      EXPECT_TRUE(ui.Boxes().empty());
    } else {
      EXPECT_EQ(ui.BoxTexts(), (std::vector<std::wstring>{
                                   L"You have to run this program on Windows Server 2003 above."}));
    }
  }
}

}  // namespace
}  // namespace vosk::vss
