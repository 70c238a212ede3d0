// The schedule dialog and ChosenSchedule, which vvss schedule writes with,
// store the same record for the same choices over the same stored record:
// the dialog driven as an operator drives it, on a clock the test sets.
#include <gtest/gtest.h>

#include "client/schedule/schedule_choice.h"
#include "client/schedule/testing/test_clock.h"
#include "client/ui/dialog_templates.h"
#include "client/ui/sched_dlg.h"
#include "ui/scripted_application.h"

namespace vosk::client {
namespace {

constexpr int kFirstDayBox = 1030;  // Sunday; Saturday is 1036

// What the dialog's OK hands back for `choice`, acted out over `stored`.
ScheduleSettings DialogRecord(const ScheduleSettings& stored, const ScheduleChoice& choice,
                              const ScheduleClock& clock) {
  ui::ScriptedApplication ui;
  CSchedDlg handler(ui, clock);
  handler.m_enabled = stored.enabled;
  handler.m_kind = stored.kind;
  handler.m_days = stored.days;
  handler.m_start = stored.start;
  ui.ScriptDialog(IDD_SCHEDULE, [&](ui::ScriptedDialog& dialog) {
    if (dialog.IsChecked(IDC_ENABLE_SCHEDULE) != choice.enabled) {
      dialog.Click(IDC_ENABLE_SCHEDULE);
    }
    if (choice.enabled) dialog.ChooseComboItem(IDC_SCHEDULE_KIND, choice.kind);
    if (choice.days) {
      // The boxes take clicks while the kind is weekly.
      dialog.ChooseComboItem(IDC_SCHEDULE_KIND, kScheduleWeekly);
      for (int bit = 0; bit < 7; ++bit) {
        if (dialog.IsChecked(kFirstDayBox + bit) != ((*choice.days >> bit) & 1u)) {
          dialog.Click(kFirstDayBox + bit);
        }
      }
      dialog.ChooseComboItem(IDC_SCHEDULE_KIND, choice.kind);
    }
    if (choice.time) {
      SYSTEMTIME picked = dialog.TimePickerTime(IDC_START_TIME);
      picked.wHour = choice.time->hour;
      picked.wMinute = choice.time->minute;
      dialog.SetTimePickerTime(IDC_START_TIME, picked);
    }
    dialog.PressEnter();
  });
  EXPECT_EQ(ui.RunModal(kScheduleDialogTemplate, handler), IDOK);
  ScheduleSettings record = stored;
  record.enabled = handler.m_enabled;
  record.kind = handler.m_kind;
  record.days = handler.m_days;
  record.start = handler.m_start;
  return record;
}

TEST(ScheduleWriters, TheDialogAndVvssStoreTheSameRecord) {
  TestClock clock(3600);
  clock.SetNow(clock.Local(2027, 3, 10, 15, 42, 7));
  const ScheduleSettings none{};
  const ScheduleSettings weekly{1, kScheduleWeekly, 0b0100010, 0,
                                clock.Local(2026, 12, 1, 8, 30, 15)};
  const ScheduleSettings off{0, kScheduleDaily, 0b1000001, 0, clock.Local(2026, 11, 2, 23, 5)};
  const struct {
    const char* what;
    ScheduleSettings stored;
    ScheduleChoice choice;
  } cases[] = {
      {"a first daily schedule", none, {true, kScheduleDaily, std::nullopt, {{2, 30}}}},
      {"a first weekly schedule", none, {true, kScheduleWeekly, 0b0101010u, {{23, 59}}}},
      {"a weekly schedule made daily keeps its days",
       weekly,
       {true, kScheduleDaily, std::nullopt, {{6, 0}}}},
      {"new days and time for a weekly one", weekly, {true, kScheduleWeekly, 0b1u, {{0, 0}}}},
      {"turned off", weekly, {false, kScheduleWeekly, std::nullopt, std::nullopt}},
      {"off with nothing stored", none, {false, kScheduleDaily, std::nullopt, std::nullopt}},
      {"turned on again", off, {true, kScheduleDaily, std::nullopt, {{23, 5}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ChosenSchedule(c.stored, c.choice, clock), DialogRecord(c.stored, c.choice, clock));
  }
}

}  // namespace
}  // namespace vosk::client
