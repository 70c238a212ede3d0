// The Qt backend's dialogs: the controls' state and events on a template
// with one of each kind. The client's own templates rendered are tried in
// client/ui's qt_client_dialogs_test.
#include "ui/qt/qt_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QTest>
#include <array>

#include "ui/qt/qt_dialog_test_fixture.h"
#include "ui/qt/qt_widget_access.h"

namespace vosk::ui {
namespace {

// One control of each kind the client uses, texts with mnemonics.
constexpr std::array<std::wstring_view, 3> kUnsortedItems = {L"Weekly", L"daily", L"Monthly"};
constexpr int kButton = 10, kCheck = 11, kGroup = 12, kStatic = 13, kEdit = 14, kCombo = 15,
              kPicker = 16, kList = 17, kDisabled = 18;
constexpr std::array kKindsControls = {
    ControlTemplate{kGroup, ControlKind::kGroupBox, L"&Group", {4, 4, 150, 90}, BS_GROUPBOX},
    ControlTemplate{kButton,
                    ControlKind::kPushButton,
                    L"&Create",
                    {10, 16, 50, 14},
                    BS_DEFPUSHBUTTON | WS_TABSTOP},
    ControlTemplate{
        kCheck, ControlKind::kCheckBox, L"&Enable", {70, 16, 60, 10}, BS_AUTOCHECKBOX | WS_TABSTOP},
    ControlTemplate{
        kStatic, ControlKind::kStaticText, L"&Volume && path:", {10, 34, 80, 8}, SS_LEFT},
    ControlTemplate{kEdit, ControlKind::kEdit, L"", {10, 44, 80, 12}, WS_TABSTOP},
    ControlTemplate{kCombo,
                    ControlKind::kComboBox,
                    L"",
                    {10, 60, 80, 40},
                    CBS_DROPDOWN | CBS_SORT | WS_TABSTOP,
                    0,
                    kUnsortedItems},
    ControlTemplate{
        kPicker, ControlKind::kTimePicker, L"", {100, 60, 50, 12}, DTS_TIMEFORMAT | WS_TABSTOP},
    ControlTemplate{
        kList, ControlKind::kListView, L"", {160, 4, 80, 90}, LVS_REPORT | WS_BORDER | WS_TABSTOP},
    ControlTemplate{kDisabled,
                    ControlKind::kPushButton,
                    L"Later",
                    {100, 76, 50, 14},
                    BS_PUSHBUTTON | WS_DISABLED | WS_TABSTOP},
};
constexpr DialogTemplate kKindsTemplate = {
    900, L"Kinds",      {0, 0, 250, 100}, L"MS Shell Dlg", 8, DS_SETFONT | WS_CAPTION | WS_SYSMENU,
    0,   kKindsControls};

TEST_F(QtDialogTest, ControlTextIsWhatTheProgramSetWhateverTheKind) {
  RecordingHandler handler;
  Run(kKindsTemplate, handler, [&](Dialog& dialog, QWidget&) {
    EXPECT_EQ(dialog.ControlText(kStatic), L"&Volume && path:");
    EXPECT_EQ(qobject_cast<QLabel*>(ControlWidget(dialog, kStatic))->text().toStdString(),
              "Volume & path:");
    for (int id : {kButton, kCheck, kGroup, kStatic, kEdit, kCombo}) {
      SCOPED_TRACE(id);
      const std::wstring text = L"T&ext " + std::to_wstring(id);
      dialog.SetControlText(id, text);
      EXPECT_EQ(dialog.ControlText(id), text);
    }
    EXPECT_EQ(qobject_cast<QLabel*>(ControlWidget(dialog, kStatic))->text().toStdString(),
              "Text 13");
    EXPECT_EQ(qobject_cast<QGroupBox*>(ControlWidget(dialog, kGroup))->title().toStdString(),
              "T&ext 12");
    EXPECT_TRUE(handler.commands.empty());
    dialog.EndDialog(IDOK);
  });
}

TEST_F(QtDialogTest, OperatorActionsAreCommandsAndProgramChangesAreNot) {
  RecordingHandler handler;
  handler.endOnCommand = false;
  Run(kKindsTemplate, handler, [&](Dialog& dialog, QWidget&) {
    dialog.SetChecked(kCheck, true);
    dialog.SetComboSelection(kCombo, 0);
    EXPECT_TRUE(handler.commands.empty());

    auto* combo = qobject_cast<QComboBox*>(ControlWidget(dialog, kCombo));
    EXPECT_EQ(combo->itemText(0).toStdString(), "daily");
    EXPECT_EQ(combo->itemText(1).toStdString(), "Monthly");
    EXPECT_EQ(combo->itemText(2).toStdString(), "Weekly");
    QTest::mouseClick(ControlWidget(dialog, kCheck), Qt::LeftButton);
    QTest::mouseClick(ControlWidget(dialog, kButton), Qt::LeftButton);
    QTest::mouseClick(ControlWidget(dialog, kDisabled), Qt::LeftButton);
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(dialog.ComboSelection(kCombo), 1);
    dialog.EndDialog(IDOK);
  });
  ASSERT_EQ(handler.commands.size(), 3u);
  EXPECT_EQ(handler.commands[0].id, kCheck);
  EXPECT_EQ(handler.commands[0].notifyCode, BN_CLICKED);
  EXPECT_FALSE(handler.commands[0].checkedThen) << "the box toggles before the command";
  EXPECT_EQ(handler.commands[1].id, kButton);
  EXPECT_EQ(handler.commands[1].notifyCode, BN_CLICKED);
  EXPECT_EQ(handler.commands[2].id, kCombo);
  EXPECT_EQ(handler.commands[2].notifyCode, CBN_SELCHANGE);
}

TEST_F(QtDialogTest, DisabledControlsAndUnknownIdsAnswerTheEmptyValue) {
  RecordingHandler handler;
  Run(kKindsTemplate, handler, [&](Dialog& dialog, QWidget&) {
    EXPECT_FALSE(dialog.IsControlEnabled(kDisabled));
    dialog.EnableControl(kDisabled, true);
    EXPECT_TRUE(dialog.IsControlEnabled(kDisabled));
    dialog.EnableControl(kButton, false);
    EXPECT_FALSE(ControlWidget(dialog, kButton)->isEnabled());

    EXPECT_FALSE(dialog.IsControlEnabled(999));
    EXPECT_EQ(dialog.ControlText(999), L"");
    EXPECT_FALSE(dialog.IsChecked(kButton));
    EXPECT_EQ(dialog.ComboSelection(kEdit), CB_ERR);
    EXPECT_EQ(dialog.List(kButton).InsertItem(0, L"x", 0, 0), -1);
    EXPECT_EQ(dialog.List(kList).InsertItem(0, L"x", 0, 0), 0);
    dialog.EndDialog(IDOK);
  });
}

}  // namespace
}  // namespace vosk::ui
