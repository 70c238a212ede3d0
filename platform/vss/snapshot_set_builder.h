// One shadow copy set, built step by step in the provider call order (see
// vss_service.h). Each step either moves the set on or fails it. A failed
// set is given up as the platform gives one up: every provider that was
// told EndPrepareSnapshots is told AbortSnapshots, and deletes what it
// made; a provider that failed earlier in the preparation hears nothing
// more. A set whose snapshot LUNs did not all arrive keeps the shadow
// copies that did and says so (VSS_S_SOME_SNAPSHOTS_NOT_IMPORTED); the
// others are not handed back, since nothing guarantees they are empty.
// A provider's answer that its method's page does not list reaches the
// set as VSS_E_UNEXPECTED_PROVIDER_ERROR (provider_results.h). A volume
// that no hardware provider supports goes to the system provider
// (system_provider.h) when it is a nonremovable local one; its copy is
// taken with the hardware providers' snapshots, while writes are held.
// REQUIRES: the system-wide set lock held; COM initialised; one thread.
#pragma once

#include <string>
#include <vector>

#include "scsi/scsi_host.h"
#include "vss/disk_description.h"
#include "vss/loaded_providers.h"
#include "vss/set_result.h"
#include "vss/vss_clock.h"

namespace vosk::vss {

class SnapshotSetBuilder {
 public:
  SnapshotSetBuilder(scsi::ScsiHost& host, LoadedProviders& providers, LONG context,
                     PhaseObserver observer);

  // With no ids in the request, the set and its shadow copies get new ids.
  SetResult Build(const SetRequest& request);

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
    bool system = false;  // the system provider's, which copies the volume's files
    bool taken = false;   // the system provider's copy exists
  };

  [[nodiscard]] bool CheckRequest(const std::vector<std::string>& disk_paths);
  [[nodiscard]] bool AddVolumes(const SetRequest& request);
  [[nodiscard]] bool ChooseProvider(const std::vector<RegisteredProvider>& registered,
                                    Volume& volume);
  [[nodiscard]] bool TakeChosenProvider(const std::vector<RegisteredProvider>& registered,
                                        const VSS_ID& chosen, Volume& volume);
  [[nodiscard]] bool TakeSystemShadowCopies();
  [[nodiscard]] bool PrepareSnapshots();
  [[nodiscard]] bool CommitSnapshots(const SetRequest& request);
  [[nodiscard]] bool ExportSnapshots();
  [[nodiscard]] bool ImportSnapshots();
  ShadowCopy ShadowCopyOf(const Volume& volume, const VSS_ID& provider_id,
                          const std::string& snapshot_disk) const;
  void RecordShadowCopies();

  // Fails the set with `hr` in `call` and gives it up; always false.
  bool Fail(HRESULT hr, std::string call, std::string message);
  // Fails the set with a provider's answer to `call`, as VSS reports it.
  bool FailProvider(HRESULT hr, const char* call, std::string message);
  void UseProvider(LoadedProvider* provider);
  void Phase(const char* name);
  LONG VolumesOf(const LoadedProvider* provider) const;

  scsi::ScsiHost& host_;
  LoadedProviders& loaded_;
  LONG context_;
  PhaseObserver observer_;
  VssClock& clock_;
  SetResult outcome_;
  std::vector<HostDisk> disks_;             // as the host showed them when the set began
  std::vector<LoadedProvider*> providers_;  // those the set uses, in first-use order
  std::size_t end_prepared_ = 0;            // the first providers_ told EndPrepareSnapshots
  std::vector<Volume> volumes_;
  std::chrono::steady_clock::time_point phase_start_;
};

}  // namespace vosk::vss
