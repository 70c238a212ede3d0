// The Qt backend's dialogs: the controls' state and events on a template
// with one of each kind. The client's own templates rendered are tried in
// client/ui's qt_client_dialogs_test.
#include "ui/qt/qt_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QTest>

#include "ui/testing/kinds_template.h"
#include "ui/qt/testing/qt_dialog_test_fixture.h"
#include "ui/qt/qt_widget_access.h"

namespace vosk::ui {
namespace {

using namespace kinds;

// ControlText gives back exactly the string the program set, markers and all, while a label shows
// it decoded: "&Volume && path:" drops the single & as a mnemonic marker and turns && into one &,
// giving "Volume & path:", and "T&ext 13" shows as "Text 13". The group box title keeps "T&ext 12"
// as given. None of these calls records a command.
TEST_F(QtDialogTest, ControlTextIsWhatTheProgramSetWhateverTheKind) {
  RecordingHandler handler;
  Run(kTemplate, handler, [&](Dialog& dialog, QWidget&) {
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

// endOnCommand is off so the recorded commands do not end the dialog before `drive` finishes. The
// program's SetChecked and SetComboSelection record nothing, and the click on the disabled control
// records nothing, so only three commands are expected.
TEST_F(QtDialogTest, OperatorActionsAreCommandsAndProgramChangesAreNot) {
  RecordingHandler handler;
  handler.endOnCommand = false;
  Run(kTemplate, handler, [&](Dialog& dialog, QWidget&) {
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
    // With the selection at 0, Key_Down moves it to 1, and that operator change raises
    // CBN_SELCHANGE.
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(dialog.ComboSelection(kCombo), 1);
    dialog.EndDialog(IDOK);
  });
  ASSERT_EQ(handler.commands.size(), 3u);
  EXPECT_EQ(handler.commands[0].id, kCheck);
  EXPECT_EQ(handler.commands[0].notifyCode, BN_CLICKED);
  // The program set the box to checked, the click unchecked it, and the handler read unchecked
  // inside OnCommand, so the toggle happened first.
  EXPECT_FALSE(handler.commands[0].checkedThen) << "the box toggles before the command";
  EXPECT_EQ(handler.commands[1].id, kButton);
  EXPECT_EQ(handler.commands[1].notifyCode, BN_CLICKED);
  EXPECT_EQ(handler.commands[2].id, kCombo);
  EXPECT_EQ(handler.commands[2].notifyCode, CBN_SELCHANGE);
}

// An unknown id, or a call made on a control of the wrong kind, answers the empty value: false, an
// empty string, CB_ERR. List on a button gives a list whose InsertItem returns -1, while the real
// list inserts at index 0.
TEST_F(QtDialogTest, DisabledControlsAndUnknownIdsAnswerTheEmptyValue) {
  RecordingHandler handler;
  Run(kTemplate, handler, [&](Dialog& dialog, QWidget&) {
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
