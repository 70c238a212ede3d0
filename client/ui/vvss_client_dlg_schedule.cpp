// The main dialog's Schedule command: the schedule dialog for the selected
// volume, then the schedule armed or disarmed and stored.
#include "client/schedule/schedule_store.h"
#include "client/ui/dialog_templates.h"
#include "client/ui/sched_dlg.h"
#include "client/ui/vvss_client_dlg.h"

namespace vosk::client {

void CVVSSClientDlg::OnSchedule() {
  const int row = Volumes().NextItem(-1, LVNI_SELECTED);
  if (row == -1) {
    m_application.ShowMessageBox(L"No volume selected.", MB_OK);
    return;
  }
  VolumeItem& volume = *VolumeAt(row);
  CSchedDlg dialog(m_application, m_clock);
  dialog.m_enabled = volume.settings.enabled;
  dialog.m_kind = volume.settings.kind;
  dialog.m_days = volume.settings.days;
  dialog.m_start = volume.settings.start;
  if (m_application.RunModal(kScheduleDialogTemplate, dialog) != IDOK) return;

  volume.settings.enabled = dialog.m_enabled;
  volume.settings.kind = dialog.m_kind;
  volume.settings.days = dialog.m_days;
  volume.settings.start = dialog.m_start;
  UpdateVolumeImage(row);
  if (volume.settings.enabled != 0) {
    AimSchedule(volume);
    // While a creation runs, its end arms the schedule.
    if (volume.schedule.m_timerId != 0 || !volume.creating) (void)volume.schedule.Start();
  } else {
    (void)CSchedule::Stop(volume.schedule.m_timerId);
  }
  // A key that can be neither opened nor created keeps the settings for
  // this run only.
  (void)WriteScheduleSettings(volume.volumeName, volume.settings);
}

}  // namespace vosk::client
