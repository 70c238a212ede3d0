// The main dialog's commands on snapshot rows: Delete and Expose.
#include <vector>

#include "client/engine/vssclient.h"
#include "client/ui/select_folder_dialog.h"
#include "client/ui/vvss_client_dlg.h"

namespace vosk::client {

void CVVSSClientDlg::OnDelete() {
  // The rows are collected, and the question built from their column-0 numbers, before the user is
  // asked.
  const int selected = Snapshots().SelectedCount();
  if (selected == 0) {
    m_application.ShowMessageBox(L"Please select a snapshot to delete.", MB_OK);
    return;
  }
  std::vector<int> rows;
  std::wstring question;
  if (selected == 1) {
    rows.push_back(Snapshots().NextItem(-1, LVNI_SELECTED));
    question = L"Are you sure to delete the snapshot " + Snapshots().ItemText(rows[0], 0) + L" ?";
  } else {
    std::wstring numbers;
    // Walks the selected rows in ascending order, stopping at the selected count. Example: rows
    // numbered 2 and 4 ask "the snapshots 2 4 ?".
    for (int row = Snapshots().NextItem(-1, LVNI_SELECTED);
         row != -1 && static_cast<int>(rows.size()) < selected;
         row = Snapshots().NextItem(row, LVNI_SELECTED)) {
      rows.push_back(row);
      numbers += L" " + Snapshots().ItemText(row, 0);
    }
    question = L"Are you sure to delete the snapshots" + numbers + L" ?";
  }
  if (m_application.ShowMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES) return;

  VssClient client;
  // If Initialize fails, nothing is deleted and no row changes.
  if (!client.Initialize(VSS_CTX_ALL)) return;
  // From the last up, so that the rows still to do keep their indices.
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    // Only a row whose shadow copy was deleted is removed; a failed deletion leaves its row in
    // place.
    if (client.DeleteSnapshot(SnapshotAt(*row)->m_prop.m_SnapshotId)) DeleteSnapshotRow(*row);
  }
  // Example: deleting row 2 of four leaves the numbers 1, 3, 4, which are rewritten as 1, 2, 3.
  RenumberSnapshotRows();
}

void CVVSSClientDlg::DeleteSnapshotRow(int row) {
  // The record pointer is taken before its row goes. The id leaves the set and the record is freed
  // last, which keeps m_snapshotRows aligned with the rows.
  const SnapshotRow* record = SnapshotAt(row);
  Snapshots().DeleteItem(row);
  m_shownSnapshots.erase(record->m_prop.m_SnapshotId);
  std::erase_if(m_snapshotRows, [&](const auto& owned) { return owned.get() == record; });
}

void CVVSSClientDlg::RenumberSnapshotRows() {
  for (int row = 0; row < Snapshots().ItemCount(); ++row) {
    Snapshots().SetItemText(row, 0, std::to_wstring(row + 1));
  }
}

void CVVSSClientDlg::OnExpose() {
  if (Snapshots().NextItem(-1, LVNI_SELECTED) == -1) {
    m_application.ShowMessageBox(L"Please select a snapshot to expose.", MB_OK);
    return;
  }
  CSelectFolderDialog picker(m_application, L"Select folder");
  if (picker.DoModal() != IDOK) return;
  const std::wstring folder = CSelectFolderDialog::GetSelectedPath();

  VssClient client;
  if (!client.Initialize(VSS_CTX_ALL)) return;
  // The id comes from the first selected row, read again after the folder picker closes.
  const VSS_ID id = SnapshotAt(Snapshots().NextItem(-1, LVNI_SELECTED))->m_prop.m_SnapshotId;
  // The shadow copy's notice then updates its row's exposed name.
  if (client.ExposeSnapshotLocally(id, folder)) (void)client.GetSnapshotProperties(id);
}

}  // namespace vosk::client
