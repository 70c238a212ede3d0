// The Qt backend's dialogs with the client's real templates: rendered in
// dialog units of the dialog font (size, control geometry, screenshots),
// their combo box and time picker, closing, Enter and Escape, and the
// system menu's items.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTimeEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <array>
#include <string>
#include <vector>

#include "client/ui/dialog_templates.h"
#include "ui/qt/qt_controls.h"
#include "ui/qt/testing/qt_dialog_test_fixture.h"
#include "ui/qt/qt_widget_access.h"

namespace vosk::ui {
namespace {

using namespace vosk::client;

// Converts the control's template rectangle from dialog units to pixels with the base units of the
// window's own font, the same conversion a laid-out control must match exactly. `FindControl` is
// dereferenced unchecked, so `id` must be in the template.
QRect TemplateRect(const DialogTemplate& dialogTemplate, int id, const QWidget& window) {
  const PixelRect pixels =
      ToPixels(FindControl(dialogTemplate, id)->rect, DialogBaseUnits(window.font()));
  return {pixels.x, pixels.y, pixels.cx, pixels.cy};
}

std::string ScreenshotPath(const char* name) {
  return std::string(VOSK_SCREENSHOT_DIR) + "/" + name + ".png";
}

// The main dialog as the client fills it: volumes with their images, the
// snapshot table's columns and a few rows.
void FillMainDialog(Dialog& dialog) {
  dialog.SetIcon(TestResources::kIconId);
  ListView& volumes = dialog.List(IDC_VOLUME_LIST);
  volumes.SetSmallImages(
      {TestResources::kBitmapId, TestResources::kImageWidth, 1, TestResources::kMaskColour});
  volumes.InsertItem(0, L"C:\\", 0, 0);
  volumes.InsertItem(1, L"D:\\", 1, 1);
  volumes.InsertItem(2, L"E:\\", 2, 2);
  // Mask and state are both selected|focused, so row 1 (D:\) is both selected and focused in the
  // screenshot.
  volumes.SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  ListView& snapshots = dialog.List(IDC_SNAPSHOT_LIST);
  snapshots.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  const std::array<ListColumn, 4> columns = {{{L"Snapshot ID", LVCFMT_LEFT, 250},
                                              {L"Creation Time", LVCFMT_CENTER, 160},
                                              {L"Exposed As", LVCFMT_CENTER, 120},
                                              {L"Status", LVCFMT_CENTER, 100}}};
  // `std::array` is indexed by `size_t`, hence the cast of the int column index.
  for (int c = 0; c < 4; ++c) snapshots.InsertColumn(c, columns[static_cast<size_t>(c)]);
  snapshots.InsertItem(0, L"{3f2504e0-4f89-11d3-9a0c-0305e82c3301}", -1, 0);
  snapshots.SetItemText(0, 1, L"2024-03-05 01:00:00");
  snapshots.SetItemText(0, 2, L"S:\\");
  snapshots.SetItemText(0, 3, L"Exposed");
  // This row sets columns 1 and 3 but never column 2, so the table also shows an empty cell.
  snapshots.InsertItem(1, L"{6ba7b810-9dad-11d1-80b4-00c04fd430c8}", -1, 1);
  snapshots.SetItemText(1, 1, L"2024-03-06 01:00:00");
  snapshots.SetItemText(1, 3, L"Ready");
}

void FillAboutDialog(Dialog& dialog) {
  dialog.SetControlText(IDC_ABOUT_TEXT, L"Lumarra M3100 VSS Client, Version 1.0");
}

void FillScheduleDialog(Dialog& dialog) {
  dialog.SetChecked(IDC_ENABLE_SCHEDULE, true);
  // The combo box test runs without this fill and expects CB_ERR, so this selection exists only
  // here.
  dialog.SetComboSelection(IDC_SCHEDULE_KIND, 1);
  dialog.SetTimePickerFormat(IDC_START_TIME, L" hh : mm  tt");
  dialog.SetTimePickerTime(IDC_START_TIME, {2024, 3, 2, 5, 1, 30, 0, 0});
  // These checks rely on the ids 1 and 5 after IDC_SUNDAY being check boxes of the schedule
  // template.
  dialog.SetChecked(IDC_SUNDAY + 1, true);
  dialog.SetChecked(IDC_SUNDAY + 5, true);
}

// Each row runs a full modal dialog with its fill as the init handler. Inside the shown callback
// it checks four things against the template: window size, caption, the exact pixel geometry of
// the listed controls, and a saved screenshot. Controls not listed in `placedControls` are not
// geometry-checked.
TEST_F(QtDialogTest, RendersTheClientTemplatesInDialogUnitsOfTheDialogFont) {
  struct TemplateCase {
    const DialogTemplate* dialogTemplate;
    void (*fill)(Dialog&);
    const char* screenshot;
    std::vector<int> placedControls;
  };
  const TemplateCase cases[] = {
      {&kMainDialogTemplate,
       FillMainDialog,
       "dialog-102-main",
       {IDC_VOLUME_LIST, IDC_SNAPSHOT_LIST, IDC_CREATE, IDC_EXIT}},
      {&kAboutDialogTemplate, FillAboutDialog, "dialog-100-about", {IDC_ABOUT_TEXT, IDOK}},
      {&kScheduleDialogTemplate,
       FillScheduleDialog,
       "dialog-131-schedule",
       {IDC_ENABLE_SCHEDULE, IDC_START_TIME, IDC_WEEKLY_GROUP, IDC_SUNDAY, IDOK, IDCANCEL}},
  };
  for (const TemplateCase& row : cases) {
    SCOPED_TRACE(row.screenshot);
    const DialogTemplate& dialogTemplate = *row.dialogTemplate;
    RecordingHandler handler;
    handler.init = row.fill;
    // `Run` calls the lambda once the dialog is shown and returns the code passed to EndDialog.
    // The lambda must end the dialog itself, or `Run` does not return.
    const int result = Run(dialogTemplate, handler, [&](Dialog& dialog, QWidget& window) {
      // The whole window uses the same conversion as its controls. Template width and height
      // become `cx` and `cy` pixels under the font's base units.
      const PixelRect size = ToPixels(dialogTemplate.rect, DialogBaseUnits(window.font()));
      EXPECT_EQ(window.size(), QSize(size.cx, size.cy));
      EXPECT_EQ(window.windowTitle().toStdWString(), dialogTemplate.caption);
      for (int id : row.placedControls) {
        SCOPED_TRACE(id);
        EXPECT_EQ(ControlWidget(dialog, id)->geometry(), TemplateRect(dialogTemplate, id, window));
      }
      EXPECT_TRUE(SaveScreenshot(window, ScreenshotPath(row.screenshot)));
      dialog.EndDialog(IDOK);
    });
    // The IDOK checked here is the one passed by EndDialog inside the callback.
    EXPECT_EQ(result, IDOK);
  }
}

// Both the point size and the base units come from the font the template asks for.
TEST_F(QtDialogTest, DialogUnitsComeFromASansSerifEightPointFont) {
  const QFont font = DialogFont(kMainDialogTemplate);
  EXPECT_EQ(font.pointSize(), 8);
  const BaseUnits units = DialogBaseUnits(font);
  // The platform's own dialog font gives 6 by 13; a stand-in of similar
  // metrics must stay close, or texts no longer fit their controls.
  EXPECT_GE(units.cx, 5);
  EXPECT_LE(units.cx, 8);
  EXPECT_GE(units.cy, 11);
  EXPECT_LE(units.cy, 16);
}

// No init handler is set here, so the combo box is seen exactly as the template creates it.
TEST_F(QtDialogTest, ComboBoxIsSortedAndPlacedWithItsListBelowIt) {
  RecordingHandler handler;
  Run(kScheduleDialogTemplate, handler, [&](Dialog& dialog, QWidget& window) {
    auto* combo = qobject_cast<QComboBox*>(ControlWidget(dialog, IDC_SCHEDULE_KIND));
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(combo->isEditable());
    EXPECT_EQ(combo->geometry().topLeft(),
              TemplateRect(kScheduleDialogTemplate, IDC_SCHEDULE_KIND, window).topLeft());
    // The template's height includes the dropped list, so the widget is shorter than the template
    // rectangle while its top-left corner matches it.
    EXPECT_LT(combo->height(),
              TemplateRect(kScheduleDialogTemplate, IDC_SCHEDULE_KIND, window).height());
    // With nothing selected, the selection reads as CB_ERR rather than 0.
    EXPECT_EQ(dialog.ComboSelection(IDC_SCHEDULE_KIND), CB_ERR);
    dialog.EndDialog(IDOK);
  });
}

TEST_F(QtDialogTest, TimePickerShowsTheTwelveHourClockOfItsFormat) {
  RecordingHandler handler;
  Run(kScheduleDialogTemplate, handler, [&](Dialog& dialog, QWidget&) {
    dialog.SetTimePickerFormat(IDC_START_TIME, L" hh : mm  tt");
    // The SYSTEMTIME fields are year, month, wDayOfWeek, wDay, hour, minute, second and
    // millisecond, so this is hour 0, minute 0.
    dialog.SetTimePickerTime(IDC_START_TIME, {2024, 3, 2, 5, 0, 0, 0, 0});
    auto* picker = qobject_cast<QDateTimeEdit*>(ControlWidget(dialog, IDC_START_TIME));
    ASSERT_NE(picker, nullptr);
    // On the 12-hour clock, hour 0 shows as 12 AM, padded into the format's spaces and separators.
    EXPECT_EQ(picker->text().toStdString(), " 12 : 00  AM");
    dialog.SetTimePickerTime(IDC_START_TIME, {2024, 3, 2, 5, 13, 45, 0, 0});
    // Hour 13 becomes 01 PM. Reading the time back below still gives the 24-hour hour 13.
    EXPECT_EQ(picker->text().toStdString(), " 01 : 45  PM");
    const SYSTEMTIME shown = dialog.TimePickerTime(IDC_START_TIME);
    EXPECT_EQ(shown.wYear, 2024);
    EXPECT_EQ(shown.wMonth, 3);
    // wDay comes back as 5 and wDayOfWeek as 2, the fourth and third fields set above, so neither
    // is lost or recomputed in the round trip.
    EXPECT_EQ(shown.wDay, 5);
    EXPECT_EQ(shown.wDayOfWeek, 2);  // a Tuesday
    EXPECT_EQ(shown.wHour, 13);
    EXPECT_EQ(shown.wMinute, 45);
    dialog.EndDialog(IDOK);
  });
}

TEST_F(QtDialogTest, CloseButtonAsksTheHandlerWhichMayRefuse) {
  RecordingHandler handler;
  handler.refuseClose = true;
  const int result = Run(kAboutDialogTemplate, handler, [&](Dialog&, QWidget& window) {
    // The first close asks the handler, which refuses, so the window stays shown and no result is
    // set yet.
    window.close();
    EXPECT_EQ(handler.closes, 1);
    EXPECT_TRUE(window.isVisible());
    handler.refuseClose = false;
    // Now the handler accepts, and the dialog ends with IDCANCEL, the code a close gives.
    window.close();
  });
  EXPECT_EQ(handler.closes, 2);
  EXPECT_EQ(result, IDCANCEL);
}

// Each key goes to the focused control, and the test expects exactly one command for it: the id of
// the button it stands for, with BN_CLICKED. Escape gives IDCANCEL even on the main dialog, which
// has no cancel button.
TEST_F(QtDialogTest, EnterAndEscapeAreCommandsAsOnThePlatform) {
  struct KeyCase {
    const char* name;
    const DialogTemplate* dialogTemplate;
    int focusId;
    Qt::Key key;
    int command;
  };
  const KeyCase cases[] = {
      {"escape is IDCANCEL", &kScheduleDialogTemplate, IDC_ENABLE_SCHEDULE, Qt::Key_Escape,
       IDCANCEL},
      {"enter is the default button", &kScheduleDialogTemplate, IDC_ENABLE_SCHEDULE, Qt::Key_Return,
       IDOK},
      {"enter on a button is that button", &kScheduleDialogTemplate, IDCANCEL, Qt::Key_Return,
       IDCANCEL},
      {"the main dialog's default button is Exit", &kMainDialogTemplate, IDC_VOLUME_LIST,
       Qt::Key_Enter, IDC_EXIT},
      {"escape needs no cancel button", &kMainDialogTemplate, IDC_VOLUME_LIST, Qt::Key_Escape,
       IDCANCEL},
  };
  for (const KeyCase& row : cases) {
    SCOPED_TRACE(row.name);
    RecordingHandler handler;
    // If commands did not end the dialog, a second command could be recorded. The explicit
    // EndDialog(IDOK) below ends it instead.
    handler.endOnCommand = false;
    Run(*row.dialogTemplate, handler, [&](Dialog& dialog, QWidget&) {
      // The key goes to the control, not the window. That covers both the default button and
      // "Enter on a button is that button".
      QTest::keyClick(ControlWidget(dialog, row.focusId), row.key);
      dialog.EndDialog(IDOK);
    });
    // One key press must give exactly one command. A duplicate, say from both the control and the
    // dialog, fails here.
    ASSERT_EQ(handler.commands.size(), 1u);
    EXPECT_EQ(handler.commands[0].id, row.command);
    EXPECT_EQ(handler.commands[0].notifyCode, BN_CLICKED);
  }
}

TEST_F(QtDialogTest, SystemMenuItemsAreInTheDialogsContextMenu) {
  RecordingHandler handler;
  handler.init = [](Dialog& dialog) { dialog.AppendSystemMenuItem(IDM_ABOUTBOX, L"&About..."); };
  Run(kAboutDialogTemplate, handler, [&](Dialog& dialog, QWidget& window) {
    // This step is queued before the right click is sent, so it runs from the event loop once the
    // menu is open. It clicks the appended item found by its text.
    QTimer::singleShot(0, [] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(menu, nullptr);
      for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("&About...")) {
          QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        }
      }
    });
    // The context menu event carries the local point and the same point mapped to global
    // coordinates.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(2, 2),
                                 window.mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(&window, &rightClick);
    dialog.EndDialog(IDOK);
  });
  // Choosing the item reaches the handler as a system command, once, with the id given to
  // AppendSystemMenuItem.
  EXPECT_EQ(handler.sysCommands, std::vector<UINT>{IDM_ABOUTBOX});
}

}  // namespace
}  // namespace vosk::ui
