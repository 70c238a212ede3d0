// The provider side of the stand-in VSS service: it loads the registered
// hardware providers through COM (as the platform does, from their class
// ids) and keeps them loaded while it lives, describes the host's disks,
// and builds shadow copy sets in the provider call order:
//   OnLoad; AreLunsSupported per volume across the providers, the first
//   that supports it wins; BeginPrepareSnapshot per volume;
//   EndPrepareSnapshots; PreCommitSnapshots; CommitSnapshots (writes are
//   held from the end of PreCommitSnapshots to the return of
//   CommitSnapshots); PostCommitSnapshots; PreFinalCommitSnapshots;
//   PostFinalCommitSnapshots; GetTargetLuns; LocateLuns; a rescan of the
//   host, and FillInLunInfo for each disk that arrived, paired with a target
//   record by equal LUN information.
// Any failure aborts the set with AbortSnapshots and reports the failing
// call's result. One set at a time system-wide, across processes.
// REQUIRES: COM initialised on the thread that uses the service; the
// service is used from one thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "scsi/scsi_host.h"
#include "vosk_platform.h"
#include "vss/catalogue.h"
#include "vss/lun_information.h"
#include "vss/provider_registry.h"

namespace vosk::vss {

// The service's settings, from the key Settings beside the providers
// (HKLM\SYSTEM\CurrentControlSet\Services\VSS): "HoldWritesTimeout"
// (REG_DWORD, seconds, default 10), the longest time writes may be held
// before the set fails.
struct ServiceSettings {
  std::chrono::milliseconds hold_writes_limit{10000};
};
ServiceSettings ReadServiceSettings();

struct PhaseTiming {
  std::string phase;
  double milliseconds = 0;
};

struct SetResult {
  HRESULT result = S_OK;
  std::string failed_call;  // the call that failed the set, when it failed
  std::string message;      // what went wrong, for people
  VSS_ID set_id{};
  std::vector<ShadowCopy> shadow_copies;
  std::vector<PhaseTiming> timings;
  double hold_writes_milliseconds = 0;
};

class VssService {
 public:
  VssService(scsi::ScsiHost& host, ServiceSettings settings);
  ~VssService();  // OnUnload and release of every loaded provider
  VssService(const VssService&) = delete;
  VssService& operator=(const VssService&) = delete;

  std::vector<HostDisk> Disks() { return DescribeHostDisks(host_); }

  // Makes one shadow copy set of the disks at `disk_paths` with `context`.
  SetResult CreateSnapshotSet(const std::vector<std::string>& disk_paths, LONG context);

  // Deletes a shadow copy from the catalogue; when it was the last one of
  // its snapshot disk, tells the provider with OnLunEmpty. `message` says
  // what the provider answered.
  HRESULT DeleteShadowCopy(const VSS_ID& id, std::string& message);

 private:
  struct LoadedProvider {
    RegisteredProvider registration;
    IVssHardwareSnapshotProvider* hardware = nullptr;
    IVssProviderCreateSnapshotSet* set = nullptr;
    IVssProviderNotifications* notifications = nullptr;
  };

  // The provider, loaded through COM and told OnLoad on first use.
  HRESULT Load(const RegisteredProvider& registration, LoadedProvider*& loaded);

  scsi::ScsiHost& host_;
  ServiceSettings settings_;
  std::vector<LoadedProvider> loaded_;
};

// The lock file that makes one set at a time, system-wide.
std::filesystem::path SnapshotSetLockFile();

}  // namespace vosk::vss
