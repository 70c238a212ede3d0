// One shadow copy set, built step by step in the provider call order (see
// vss_service.h). Each step either moves the set on or fails it; a failed
// set is cleaned up as far as the service can: every snapshot the service
// holds a target description of is handed back to its provider with
// OnLunEmpty (the provider deletes it), then every provider of the set is
// told AbortSnapshots. A set whose snapshot LUNs did not all arrive keeps
// the shadow copies that did, hands the others back the same way, and is
// reported as incomplete.
// REQUIRES: the system-wide set lock held; COM initialised; one thread.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "scsi/scsi_host.h"
#include "vss/disk_description.h"
#include "vss/loaded_providers.h"
#include "vss/set_result.h"

namespace vosk::vss {

class SnapshotSetBuilder {
 public:
  SnapshotSetBuilder(scsi::ScsiHost& host, LoadedProviders& providers,
                     std::chrono::milliseconds hold_writes_limit, LONG context,
                     PhaseObserver observer);

  // With `ids` empty, the set and its shadow copies get new ids.
  SetResult Build(const std::vector<std::string>& disk_paths, const SetIds& ids = {});

 private:
  // One volume of the set: its disk, the provider that took it, its ids,
  // and the provider's description of its snapshot LUN once exported.
  struct Volume {
    HostDisk* disk;
    LoadedProvider* provider;
    VSS_ID snapshot_id;
    std::wstring device_name;
    LunInformation target;
    bool exported = false;
    bool imported = false;
  };

  [[nodiscard]] bool CheckRequest(const std::vector<std::string>& disk_paths);
  [[nodiscard]] bool AddVolumes(const std::vector<std::string>& disk_paths, const SetIds& ids);
  [[nodiscard]] bool PrepareSnapshots();
  [[nodiscard]] bool CommitSnapshots();
  [[nodiscard]] bool ExportSnapshots();
  [[nodiscard]] bool ImportSnapshots();
  void RecordShadowCopies();

  // Fails the set with `hr` in `call` and cleans up; always false.
  bool Fail(HRESULT hr, std::string call, std::string message);
  // OnLunEmpty for every exported volume that did not become a shadow copy.
  void ReturnUnimportedSnapshots();
  void Phase(const char* name);
  LONG VolumesOf(const LoadedProvider* provider) const;

  scsi::ScsiHost& host_;
  LoadedProviders& loaded_;
  std::chrono::milliseconds hold_writes_limit_;
  LONG context_;
  PhaseObserver observer_;
  SetResult outcome_;
  std::vector<HostDisk> disks_;             // as the host showed them when the set began
  std::vector<LoadedProvider*> providers_;  // those the set uses, in first-use order
  std::vector<Volume> volumes_;
  std::chrono::steady_clock::time_point phase_start_;
};

}  // namespace vosk::vss
