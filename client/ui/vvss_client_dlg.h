// CVVSSClientDlg: the client's main dialog. On the left the machine's fixed
// volumes, on the right the shadow copies of the selected one; the
// snapshot list is rebuilt from a fresh engine whenever a volume is
// selected, and each shadow copy the engine hands on is added, or updated,
// by WM_SNAPSHOT_PROPERTIES. Every volume row carries its VolumeItem, every
// snapshot row its SnapshotRow, both owned by the dialog.
//
// Threading: the dialog thread owns every row and record. Other threads
// reach the dialog only through messages: the engine's synchronous
// WM_SNAPSHOT_PROPERTIES, and posted ones.
#pragma once

#include <memory>
#include <set>
#include <vector>

#include "base/guid_less.h"
#include "client/engine/fixed_volumes.h"
#include "client/schedule/schedule_clock.h"
#include "client/ui/creation_worker.h"
#include "client/ui/volume_item.h"
#include "ui/application.h"

namespace vosk::client {

class CVVSSClientDlg final : public ui::DialogHandler {
 public:
  explicit CVVSSClientDlg(ui::Application& application,
                          const ScheduleClock& clock = SystemScheduleClock());
  ~CVVSSClientDlg() override;
  CVVSSClientDlg(const CVVSSClientDlg&) = delete;
  CVVSSClientDlg& operator=(const CVVSSClientDlg&) = delete;

  bool OnInitDialog(ui::Dialog& dialog) override;
  void OnCommand(int id, int notifyCode) override;
  void OnItemChanged(int listId, const ui::ItemChange& change) override;
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnSysCommand(UINT commandId) override;
  // Asks first when a creation runs.
  void OnClose() override;
  bool OnPaint() override;
  // The program's icon.
  int OnQueryDragIcon() override;
  void OnDestroy() override;

  // The records of a row; nullptr for no row.
  VolumeItem* VolumeAt(int row) const;
  SnapshotRow* SnapshotAt(int row) const;

  // The creation settings; nothing changes them.
  const bool m_bPersistent = true;
  const bool m_bWithWriters = true;

 private:
  ui::ListView& Volumes() const;
  ui::ListView& Snapshots() const;

  void OnCommandRaising(int id);
  // The Create button (1001) and the VReplica command (1040).
  void OnCreate(bool vreplica);
  // Marks the volume as creating and starts its worker.
  void StartCreation(int row, bool vreplica);
  LRESULT OnSchedStart(const std::wstring& volumeName);
  LRESULT OnCreateSnapThreadFinished(std::unique_ptr<CreateThreadArg> arg);
  // The row whose volume has `volumeName`; -1 when none has.
  int FindVolumeRow(const std::wstring& volumeName) const;
  // Writes the row's image only when it changes.
  void UpdateVolumeImage(int row);
  void OnDelete();
  void OnExpose();
  void OnSchedule();
  void RenumberSnapshotRows();
  void DeleteSnapshotRow(int row);

  void FillVolumeList();
  // The volume's row, record and armed schedule.
  void AddVolume(const FixedVolume& fixed);
  // Aims the volume's schedule at this dialog with the kind, days and start
  // of its settings; ArmSchedule arms it too.
  void AimSchedule(VolumeItem& volume);
  void ArmSchedule(VolumeItem& volume);
  LRESULT OnRefreshSnapshots();
  LRESULT OnSnapshotProperties(const VSS_SNAPSHOT_PROP& prop);
  void AppendSnapshotRow(const VSS_SNAPSHOT_PROP& prop);
  void ClearSnapshotRows();

  ui::Application& m_application;
  const ScheduleClock& m_clock;
  // The rows' item data, owned here; the snapshot rows' in the rows' order,
  // as rows are only added at the end, and the shadow copies they show.
  std::vector<std::unique_ptr<VolumeItem>> m_volumes;
  std::vector<std::unique_ptr<SnapshotRow>> m_snapshotRows;
  std::set<VSS_ID, GuidLess> m_shownSnapshots;
};

}  // namespace vosk::client
