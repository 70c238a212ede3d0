// The schedule dialog over the scripted dialog layer, on a clock the test
// sets: what it shows, which controls its choices enable, and what OK
// accepts and hands back.
#include "client/ui/sched_dlg.h"

#include <gtest/gtest.h>

#include "client/schedule/schedule_settings.h"
#include "client/schedule/testing/test_clock.h"
#include "client/ui/dialog_templates.h"
#include "ui/scripted_application.h"

namespace vosk::client {
namespace {

// Ids 1030 to 1036 are IDC_SUNDAY plus day bits 0 to 6, Sunday first.
const int kDayBoxes[] = {1030, 1031, 1032, 1033, 1034, 1035, 1036};

class SchedDlgTest : public ::testing::Test {
 protected:
  // The clock's now is 15:42:07 local, so a dialog opened with no start must show midnight of that
  // same day.
  SchedDlgTest() : clock_(kHour) { clock_.SetNow(clock_.Local(2027, 3, 10, 15, 42, 7)); }
  // The scripted dialogs ignore a call naming a control their template
  // lacks, as every backend does; the handler must name none.
  void TearDown() override { EXPECT_TRUE(ui_.NoSuchControls().empty()); }

  // Collects, in template order, the ids of enabled controls, skipping IDC_STATIC labels, so the
  // tests can compare whole vectors.
  std::vector<int> Enabled(const ui::ScriptedDialog& dialog) {
    std::vector<int> ids;
    for (const ui::ControlTemplate& control : kScheduleDialogTemplate.controls) {
      if (control.id != ui::IDC_STATIC && dialog.IsControlEnabled(control.id)) {
        ids.push_back(control.id);
      }
    }
    return ids;
  }

  ui::ScriptedApplication ui_;
  TestClock clock_;
  // Declared after ui_ and clock_ because it holds references to both, and members are built in
  // declaration order.
  CSchedDlg dialog_{ui_, clock_};
};

// m_start defaults to 0, so OnInitDialog replaces it with the clock's local midnight and writes
// that back before any OK.
TEST_F(SchedDlgTest, AVolumeWithoutAScheduleShowsMidnightAndOnlyTheCheckBoxEnabled) {
  auto dialog = ui_.Open(kScheduleDialogTemplate, dialog_);
  EXPECT_FALSE(dialog->IsChecked(IDC_ENABLE_SCHEDULE));
  EXPECT_EQ(dialog->ComboSelection(IDC_SCHEDULE_KIND), 0);
  EXPECT_EQ(dialog->ControlText(IDC_SCHEDULE_KIND), L"Daily");
  for (int box : kDayBoxes) EXPECT_FALSE(dialog->IsChecked(box));
  EXPECT_EQ(dialog->control(IDC_START_TIME).format, L" hh : mm  tt");
  const SYSTEMTIME shown = dialog->TimePickerTime(IDC_START_TIME);
  EXPECT_EQ(std::tie(shown.wYear, shown.wMonth, shown.wDay, shown.wHour, shown.wMinute),
            std::make_tuple(2027, 3, 10, 0, 0));
  EXPECT_EQ(dialog_.m_start, clock_.Local(2027, 3, 10, 0, 0));
  // With the box unchecked, EnableControls leaves only the check box, OK and Cancel enabled.
  EXPECT_EQ(Enabled(*dialog), (std::vector<int>{IDC_ENABLE_SCHEDULE, IDOK, IDCANCEL}));
}

TEST_F(SchedDlgTest, TheCheckBoxAndTheKindEnableTheRest) {
  // Bit 2 is Tuesday, box 1032. It shows checked but is disabled, so a click on it is refused.
  dialog_.m_days = 1u << 2;
  auto dialog = ui_.Open(kScheduleDialogTemplate, dialog_);
  EXPECT_TRUE(dialog->IsChecked(1032));
  EXPECT_FALSE(dialog->Click(1032)) << "disabled";

  // Checking the box under the Daily kind enables the group, combo and picker, but no day box.
  dialog->Click(IDC_ENABLE_SCHEDULE);
  EXPECT_EQ(Enabled(*dialog), (std::vector<int>{IDC_ENABLE_SCHEDULE, IDC_SCHEDULE_KIND,
                                                IDC_START_TIME, IDC_WEEKLY_GROUP, IDOK, IDCANCEL}));
  dialog->ChooseComboItem(IDC_SCHEDULE_KIND, 1);
  for (int box : kDayBoxes) EXPECT_TRUE(dialog->IsControlEnabled(box));
  dialog->ChooseComboItem(IDC_SCHEDULE_KIND, 0);
  for (int box : kDayBoxes) EXPECT_FALSE(dialog->IsControlEnabled(box));
  // The kind is left on Weekly, but unchecking still disables the day boxes, because
  // EnableControls requires both conditions.
  dialog->ChooseComboItem(IDC_SCHEDULE_KIND, 1);
  dialog->Click(IDC_ENABLE_SCHEDULE);
  EXPECT_EQ(Enabled(*dialog), (std::vector<int>{IDC_ENABLE_SCHEDULE, IDOK, IDCANCEL}));
}

// An enabled weekly schedule with no days is refused with one message box. Once the box is
// unchecked, the same empty week is accepted and no second box appears.
TEST_F(SchedDlgTest, AWeeklyScheduleNeedsADayOnlyWhenEnabled) {
  dialog_.m_enabled = 1;
  dialog_.m_kind = kScheduleWeekly;
  auto dialog = ui_.Open(kScheduleDialogTemplate, dialog_);
  dialog->PressEnter();
  EXPECT_FALSE(dialog->ended());
  EXPECT_EQ(ui_.BoxTexts(),
            std::vector<std::wstring>{L"Invalid weekly task. Ensure one or more days are checked."});

  dialog->Click(IDC_ENABLE_SCHEDULE);
  dialog->PressEnter();
  EXPECT_TRUE(dialog->ended());
  EXPECT_EQ(dialog->result(), IDOK);
  EXPECT_EQ(dialog_.m_enabled, 0);
  // The kind is handed back as chosen, even though the schedule is now disabled.
  EXPECT_EQ(dialog_.m_kind, kScheduleWeekly);
  EXPECT_EQ(ui_.Boxes().size(), 1u);
}

// Days ticked under Weekly survive the switch back to Daily. Only the picker's hour changes, so
// the stored date and minute come back unchanged.
TEST_F(SchedDlgTest, OKHandsBackTheDaysWhateverTheKindAndThePickersTime) {
  dialog_.m_enabled = 1;
  dialog_.m_start = clock_.Local(2026, 12, 1, 8, 30);
  auto dialog = ui_.Open(kScheduleDialogTemplate, dialog_);
  const SYSTEMTIME shown = dialog->TimePickerTime(IDC_START_TIME);
  EXPECT_EQ(std::tie(shown.wHour, shown.wMinute), std::make_tuple(8, 30));
  dialog->ChooseComboItem(IDC_SCHEDULE_KIND, 1);
  dialog->Click(1030);
  dialog->Click(1036);
  dialog->ChooseComboItem(IDC_SCHEDULE_KIND, 0);
  SYSTEMTIME later = shown;
  later.wHour = 21;
  dialog->SetTimePickerTime(IDC_START_TIME, later);
  dialog->PressEnter();
  EXPECT_EQ(dialog->result(), IDOK);
  EXPECT_EQ(dialog_.m_kind, kScheduleDaily);
  EXPECT_EQ(dialog_.m_days, (1u << 0) | (1u << 6));
  // 08:30 with the hour set to 21 gives 21:30 on the stored start's date.
  EXPECT_EQ(dialog_.m_start, clock_.Local(2026, 12, 1, 21, 30));
}

// Escape ends with IDCANCEL and never reaches OnOK, so the click on the check box and the new day
// are dropped.
TEST_F(SchedDlgTest, CancelHandsBackNothing) {
  dialog_.m_days = 1u << 3;
  ui_.ScriptDialog(IDD_SCHEDULE, [](ui::ScriptedDialog& dialog) {
    dialog.Click(IDC_ENABLE_SCHEDULE);
    dialog.Click(1033);
    dialog.PressEscape();
  });
  EXPECT_EQ(ui_.RunModal(kScheduleDialogTemplate, dialog_), IDCANCEL);
  EXPECT_EQ(dialog_.m_enabled, 0);
  EXPECT_EQ(dialog_.m_days, 1u << 3);
}

}  // namespace
}  // namespace vosk::client
