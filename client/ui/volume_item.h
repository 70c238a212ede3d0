// The records behind the main dialog's rows: a volume row's VolumeItem
// (its key, root, schedule record and armed schedule) and a snapshot row's
// SnapshotRow (the shadow copy's properties as delivered, without the texts,
// which live only as long as the message that brought them).
//
// Threading: the dialog thread only.
#pragma once

#include <string>

#include "client/schedule/schedule_settings.h"
#include "client/ui/schedule.h"
#include "vosk_platform.h"

namespace vosk::client {

struct VolumeItem {
  VolumeItem(ui::DialogThread& dialog, const ScheduleClock& clock) : schedule(dialog, clock) {}

  bool creating = false;
  std::wstring volumeName;  // the unique volume name: the key everywhere
  std::wstring root;        // "X:\"
  ScheduleSettings settings{};
  CSchedule schedule;
};

// The volume list's image for a volume: grey or yellow (a creation runs),
// with a clock when its schedule is enabled.
constexpr int VolumeImage(bool creating, bool scheduleEnabled) {
  return creating ? (scheduleEnabled ? 3 : 2) : (scheduleEnabled ? 1 : 0);
}

struct SnapshotRow {
  // Keeps `prop` with its text pointers cleared.
  explicit SnapshotRow(const VSS_SNAPSHOT_PROP& prop);

  VSS_SNAPSHOT_PROP m_prop;
};

}  // namespace vosk::client
