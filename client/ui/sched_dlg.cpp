/*
 * Moves the schedule dialog's public fields into its controls when it opens, and back out only
 * when OK passes its one check. Cancel leaves the fields alone, except that opening turns a start
 * of 0 into today's local midnight. Day bit n, with Sunday as bit 0, pairs with the check box
 * IDC_SUNDAY + n in both directions. The enable check box gates the other inputs, and the kind
 * combo also gates the day boxes, so a change to either recomputes which controls are enabled.
 */
#include "client/ui/sched_dlg.h"

#include "client/schedule/schedule_settings.h"
#include "client/ui/dialog_templates.h"

namespace vosk::client {
namespace {

// One bit per weekday, bits 0 to 6, matching the boxes IDC_SUNDAY to IDC_SUNDAY + 6.
constexpr int kDayBits = 7;

}  // namespace

bool CSchedDlg::OnInitDialog(ui::Dialog& dialog) {
  dialog.SetChecked(IDC_ENABLE_SCHEDULE, m_enabled != 0);
  dialog.SetComboSelection(IDC_SCHEDULE_KIND, m_kind);
  dialog.SetTimePickerFormat(IDC_START_TIME, L" hh : mm  tt");
  for (int bit = 0; bit < kDayBits; ++bit) {
    if ((m_days & (1u << bit)) != 0) dialog.SetChecked(IDC_SUNDAY + bit, true);
  }
  // Zero means no start. The midnight is written to m_start here, so it stays even if the dialog
  // is then cancelled.
  if (m_start == 0) {
    SYSTEMTIME midnight = m_clock.ToLocalDateTime(m_clock.Now());
    midnight.wHour = midnight.wMinute = midnight.wSecond = midnight.wMilliseconds = 0;
    m_start = m_clock.FromLocalDateTime(midnight);
  }
  dialog.SetTimePickerTime(IDC_START_TIME, m_clock.ToLocalDateTime(m_start));
  EnableControls(m_enabled != 0);
  return true;
}

void CSchedDlg::EnableControls(bool enabled) {
  m_dialog->EnableControl(IDC_WEEKLY_GROUP, enabled);
  m_dialog->EnableControl(IDC_SCHEDULE_KIND, enabled);
  // The day boxes need both the check box on and the Weekly kind.
  const bool weekly = enabled && m_dialog->ComboSelection(IDC_SCHEDULE_KIND) == kScheduleWeekly;
  for (int bit = 0; bit < kDayBits; ++bit) m_dialog->EnableControl(IDC_SUNDAY + bit, weekly);
  m_dialog->EnableControl(IDC_START_TIME, enabled);
}

void CSchedDlg::OnCommand(int id, int notifyCode) {
  if (id == IDC_ENABLE_SCHEDULE && notifyCode == BN_CLICKED) {
    EnableControls(m_dialog->IsChecked(IDC_ENABLE_SCHEDULE));
  } else if (id == IDC_SCHEDULE_KIND && notifyCode == CBN_SELCHANGE) {
    const bool weekly = m_dialog->ComboSelection(IDC_SCHEDULE_KIND) == kScheduleWeekly;
    for (int bit = 0; bit < kDayBits; ++bit) m_dialog->EnableControl(IDC_SUNDAY + bit, weekly);
  } else if (id == IDOK && notifyCode == BN_CLICKED) {
    OnOK();
  } else {
    DialogHandler::OnCommand(id, notifyCode);
  }
}

void CSchedDlg::OnOK() {
  const std::int32_t enabled = m_dialog->IsChecked(IDC_ENABLE_SCHEDULE) ? 1 : 0;
  const std::int32_t kind = m_dialog->ComboSelection(IDC_SCHEDULE_KIND);
  // Whatever the kind: a daily schedule keeps the boxes for a later weekly one.
  std::uint32_t days = 0;
  for (int bit = 0; bit < kDayBits; ++bit) {
    if (m_dialog->IsChecked(IDC_SUNDAY + bit)) days |= 1u << bit;
  }
  const std::int64_t start = m_clock.FromLocalDateTime(m_dialog->TimePickerTime(IDC_START_TIME));
  // A disabled or daily schedule passes with no days. On refusal the dialog stays open and the
  // fields keep their old values.
  if (enabled != 0 && kind == kScheduleWeekly && days == 0) {
    m_application.ShowMessageBox(L"Invalid weekly task. Ensure one or more days are checked.",
                                 MB_OK);
    return;
  }
  m_enabled = enabled;
  m_kind = kind;
  m_days = days;
  m_start = start;
  m_dialog->EndDialog(IDOK);
}

}  // namespace vosk::client
