// The main dialog's creations: the Create button, the VReplica command, a
// due schedule, a finished worker, and closing while a worker runs.
#include <system_error>

#include "client/engine/trace.h"
#include "client/engine/volume_helpers.h"
#include "client/ui/dialog_templates.h"
#include "client/ui/vvss_client_dlg.h"

namespace vosk::client {

// Looks up a row by scanning every row. Timers and workers name a volume, not a row, so this turns
// the name back into the row.
int CVVSSClientDlg::FindVolumeRow(const std::wstring& volumeName) const {
  for (int row = 0; row < Volumes().ItemCount(); ++row) {
    if (VolumeAt(row)->volumeName == volumeName) return row;
  }
  // On -1 the callers simply drop their message.
  return -1;
}

void CVVSSClientDlg::UpdateVolumeImage(int row) {
  const VolumeItem& volume = *VolumeAt(row);
  // Example: a volume with a running creation and an enabled schedule gets image 3.
  const int image = VolumeImage(volume.creating, volume.settings.enabled != 0);
  if (Volumes().ItemImage(row) != image) Volumes().SetItemImage(row, image);
}

void CVVSSClientDlg::OnCreate(bool vreplica) {
  const int row = Volumes().NextItem(-1, LVNI_SELECTED);
  if (row == -1) {
    m_application.ShowMessageBox(L"Please select a volume to create first.", MB_OK);
    return;
  }
  const std::wstring question =
      (vreplica ? L"Are you sure to start a VReplica for volume "
                : L"Are you sure to create a snapshot for volume ") +
      GetDisplayNameForVolume(VolumeAt(row)->volumeName) + L" ?";
  // Any answer but Yes leaves everything unchanged.
  if (m_application.ShowMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  StartCreation(row, vreplica);
  // Only the command's own control: the other kind of creation may still
  // be started, as may a schedule.
  if (VolumeAt(row)->creating) m_dialog->EnableControl(vreplica ? IDC_VREPLICA : IDC_CREATE, false);
}

void CVVSSClientDlg::StartCreation(int row, bool vreplica) {
  VolumeItem& volume = *VolumeAt(row);
  // The flag and the yellow image are set before the thread starts, so a quick finish message
  // finds the volume marked as creating.
  volume.creating = true;
  UpdateVolumeImage(row);
  try {
    StartWorker(vreplica ? CreateVRiThreadFunc : CreateSnapThreadFunc,
                std::make_unique<CreateThreadArg>(CreateThreadArg{
                    *this, volume.volumeName, CreationContext(m_bPersistent, m_bWithWriters),
                    m_application}));
  } catch (const std::system_error&) {
    // A thread that cannot be made undoes both the flag and the image, so the volume does not stay
    // shown as creating.
    volume.creating = false;
    UpdateVolumeImage(row);
    m_application.ShowMessageBox(
        L"The creation could not be started: no thread could be made.", MB_OK | MB_ICONERROR);
  }
}

LRESULT CVVSSClientDlg::OnSchedStart(const std::wstring& volumeName) {
  VOSK_SCOPE_TRACE(L"CVVSSClientDlg::OnSchedStart");
  ScopeTrace::Print(L"(OnSchedStart...%ls [%ls]) \n", volumeName.c_str(),
                    GetDisplayNameForVolume(volumeName).c_str());
  const int row = FindVolumeRow(volumeName);
  // A due schedule for a volume that no longer has a row is ignored.
  if (row == -1) return 0;
  if (VolumeAt(row)->creating) {
    // Its schedule is armed again when the running creation ends.
    ScopeTrace::Print(L"It's already creating a snapshot now.\n");
    return -1;
  }
  // A scheduled creation is always a snapshot, never a VReplica, and it does not disable any
  // button.
  StartCreation(row, false);
  return 0;
}

LRESULT CVVSSClientDlg::OnCreateSnapThreadFinished(std::unique_ptr<CreateThreadArg> arg) {
  VOSK_SCOPE_TRACE(L"CVVSSClientDlg::OnCreateSnapThreadFinished");
  ScopeTrace::Print(L"OnCreateSnapThreadFinished... \n");
  // Both buttons come back whichever volume's worker finished.
  m_dialog->EnableControl(IDC_CREATE, true);
  m_dialog->EnableControl(IDC_VREPLICA, true);
  const int row = FindVolumeRow(arg->volumeName);
  if (row == -1) return 0;
  VolumeItem& volume = *VolumeAt(row);
  volume.creating = false;
  ScopeTrace::Print(L"Update volume item %d image\n", row);
  UpdateVolumeImage(row);
  // The schedule is armed again only if it is still enabled. The arg is freed when this handler
  // returns.
  if (volume.settings.enabled != 0) ArmSchedule(volume);
  return 0;
}

void CVVSSClientDlg::OnClose() {
  // Only the first creating volume in row order is asked about. Yes ends the dialog and No keeps
  // it open.
  for (int row = 0; row < Volumes().ItemCount(); ++row) {
    const VolumeItem& volume = *VolumeAt(row);
    if (!volume.creating) continue;
    const std::wstring question =
        L"It's creating a snapshot for volume " + volume.root +
        L".\nIf you exit the program now, this process will be cancelled.\n\nAre you sure to "
        L"exit ?";
    if (m_application.ShowMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    VOSK_SCOPE_TRACE(L"CVVSSClientDlg::OnClose");
    m_dialog->EndDialog(IDCANCEL);
    return;
  }
  // With no creation running, the dialog ends without asking.
  m_dialog->EndDialog(IDCANCEL);
}

}  // namespace vosk::client
