// The client's main dialog on the Qt backend, on Qt's offscreen platform,
// against the real stand-in stack: two volumes with their shadow copies
// (one volume scheduled), the rebuild on a new selection, and the About
// box from the system menu, each kept as a screenshot under the build
// directory.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>

#include "client/schedule/schedule_store.h"
#include "client/ui/about_dlg.h"
#include "client/ui/dialog_engine_front.h"
#include "client/ui/dialog_templates.h"
#include "client/ui/vvss_client_dlg.h"
#include "com/apartment.h"
#include "requestor_world.h"
#include "ui/qt/qt_application.h"
#include "ui/qt/qt_widget_access.h"

namespace vosk::vss {
namespace {

class MainDialogQtTest : public RequestorWorldTest {
 protected:
  void SetUp() override {
    RequestorWorldTest::SetUp();
    com::ForgetProcessSecurity();
  }

  // Lets the dialog handle what was posted to it (the rebuild).
  static void HandlePosted() {
    for (int round = 0; round < 5; ++round) QCoreApplication::processEvents();
  }

  static std::string Screenshot(const char* name) {
    return std::string(VOSK_SCREENSHOT_DIR) + "/" + name;
  }

  ui::QtApplication ui{L"VVSSClient"};
  client::DialogEngineFront front{ui};
  const client::ScopedEngineFront installed{front};
  client::CVVSSClientDlg handler{ui};
};

TEST_F(MainDialogQtTest, TheMainDialogAndTheAboutBoxOverTheRealStack) {
  MakeSet(Initialized(VSS_CTX_APP_ROLLBACK).get(), {L"C:\\"});
  for (int i = 0; i < 2; ++i) MakeSet(Initialized(VSS_CTX_APP_ROLLBACK).get(), {L"D:\\"});
  client::ScheduleSettings daily{};
  daily.enabled = 1;
  ASSERT_TRUE(client::WriteScheduleSettings(VolumeOfDisk(1), daily));

  std::vector<int> rows;
  std::wstring aboutText;
  ui.SetDialogShownHook([&](const ui::DialogTemplate& shown, ui::Dialog& dialog, QWidget& window) {
    if (shown.id == IDD_ABOUTBOX) {
      aboutText = dialog.ControlText(IDC_ABOUT_TEXT);
      EXPECT_TRUE(ui::SaveScreenshot(window, Screenshot("client-about.png")));
      dialog.EndDialog(IDOK);
      return;
    }
    EXPECT_EQ(window.windowTitle().toStdWString(), L"Lumarra M3100 VSS Client");
    HandlePosted();
    ui::ListView& snapshots = dialog.List(IDC_SNAPSHOT_LIST);
    rows.push_back(snapshots.ItemCount());
    dialog.List(IDC_VOLUME_LIST)
        .SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    HandlePosted();
    rows.push_back(snapshots.ItemCount());
    snapshots.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_TRUE(ui::SaveScreenshot(window, Screenshot("client-main.png")));
    handler.OnSysCommand(IDM_ABOUTBOX);
    dialog.EndDialog(IDCANCEL);
  });
  EXPECT_EQ(ui.RunModal(client::kMainDialogTemplate, handler), IDCANCEL);
  EXPECT_EQ(rows, (std::vector<int>{1, 2}));
  EXPECT_EQ(aboutText, client::kAboutText);
}

// A daily schedule two seconds ahead: the real timer falls due, its
// creation runs on a worker, and the new shadow copy's row appears.
TEST_F(MainDialogQtTest, AScheduleFallsDueAndItsShadowCopyAppears) {
  const client::ScheduleClock& clock = client::SystemScheduleClock();
  client::ScheduleSettings daily{};
  daily.enabled = 1;
  daily.start = clock.Now() + 2;
  ASSERT_TRUE(client::WriteScheduleSettings(VolumeOfDisk(1), daily));

  std::vector<int> images;
  bool appeared = false;
  ui.SetDialogShownHook([&](const ui::DialogTemplate&, ui::Dialog& dialog, QWidget& window) {
    ui::ListView& volumes = dialog.List(IDC_VOLUME_LIST);
    volumes.SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    HandlePosted();
    images.push_back(volumes.ItemImage(1));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!appeared && std::chrono::steady_clock::now() < deadline) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      if (images.back() != volumes.ItemImage(1)) images.push_back(volumes.ItemImage(1));
      appeared = dialog.List(IDC_SNAPSHOT_LIST).ItemCount() == 1 && volumes.ItemImage(1) == 1;
    }
    EXPECT_TRUE(ui::SaveScreenshot(window, Screenshot("client-schedule-due.png")));
    dialog.EndDialog(IDCANCEL);
  });
  ui.RunModal(client::kMainDialogTemplate, handler);
  EXPECT_TRUE(appeared);
  EXPECT_EQ(images, (std::vector<int>{1, 3, 1})) << "scheduled, creating, scheduled again";
}

}  // namespace
}  // namespace vosk::vss
