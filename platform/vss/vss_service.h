// The provider side of the stand-in VSS service: it loads the registered
// hardware providers through COM (as the platform does, from their class
// ids) and keeps them loaded while it lives, describes the host's disks,
// and builds shadow copy sets in the provider call order:
//   OnLoad; AreLunsSupported once per volume across the providers, the
//   first that supports it wins; BeginPrepareSnapshot per volume;
//   EndPrepareSnapshots; the writers' freeze; PreCommitSnapshots;
//   CommitSnapshots (writes are held from the end of PreCommitSnapshots to
//   the return of CommitSnapshots, at most kHoldWritesLimit);
//   PostCommitSnapshots; the writers' thaw; PreFinalCommitSnapshots;
//   PostFinalCommitSnapshots; GetTargetLuns; LocateLuns; a rescan of the
//   host, and FillInLunInfo for each disk that arrived, paired with a target
//   record by equal LUN information.
// Any failure aborts the set (snapshot_set_builder.h says how) and reports
// the failing call's result. One set at a time system-wide, across
// processes; one deletion at a time too, so that two never both leave the
// last shadow copy of a snapshot LUN to the other.
// REQUIRES: COM initialised on the thread that uses the service; the
// service is used from one thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/file_lock.h"
#include "scsi/scsi_host.h"
#include "vosk_platform.h"
#include "vss/catalogue.h"
#include "vss/disk_description.h"
#include "vss/loaded_providers.h"
#include "vss/provider_registry.h"
#include "vss/set_result.h"

namespace vosk::vss {

// The system-wide right to make a shadow copy set, across processes: a
// requestor holds it from StartSnapshotSet until its DoSnapshotSet ends or
// it lets the set go; the kernel lets it go when its holder dies.
class SnapshotSetLock {
 public:
  // The lock, or nothing while another holds it. Throws std::system_error
  // when the lock file cannot be opened.
  static std::optional<SnapshotSetLock> TryTake();

 private:
  explicit SnapshotSetLock(FileLock lock) : lock_(std::move(lock)) {}
  FileLock lock_;
};

class VssService {
 public:
  explicit VssService(scsi::ScsiHost& host, PhaseObserver observer = {});
  ~VssService();  // OnUnload and release of every loaded provider
  VssService(const VssService&) = delete;
  VssService& operator=(const VssService&) = delete;

  scsi::ScsiHost& host() const { return host_; }

  // Throws HostError when the host cannot be read.
  std::vector<HostDisk> Disks() { return DescribeHostDisks(host_); }

  // Makes one shadow copy set of the disks at `disk_paths` with `context`,
  // taking the set lock for its time (VSS_E_SNAPSHOT_SET_IN_PROGRESS while
  // another holds it).
  SetResult CreateSnapshotSet(const std::vector<std::string>& disk_paths, LONG context);

  // Makes the set a requestor asked for, under the lock it holds.
  SetResult CreateSnapshotSet(const SnapshotSetLock& held, const SetRequest& request, LONG context);

  // The provider that takes the volume `volume`, on the disk at `path`, in
  // `context`, as provider_choice.h says; VSS_E_OBJECT_NOT_FOUND for a disk
  // the host does not have. Throws HostError, and what reading the host
  // state throws.
  [[nodiscard]] HRESULT FindProvider(const std::string& path, const std::wstring& volume,
                                     LONG context, const VSS_ID& wanted, VSS_ID& provider_id);

  // Deletes a shadow copy, taking its exposure away first. When it is the
  // last one of its snapshot disk, the provider is asked FillInLunInfo and
  // then told OnLunEmpty, and the record goes after, so a deletion cut
  // short leaves the record, never a snapshot nobody knows of; a provider
  // that refuses (its code as VSS reports it) keeps the shadow copy.
  // S_FALSE when the record was all there was left, its snapshot disk gone
  // from the host already.
  // A store that cannot be read (registry, host, catalogue) fails the
  // deletion and keeps the record. `message` says what happened.
  [[nodiscard]] HRESULT DeleteShadowCopy(const VSS_ID& id, std::string& message);

 private:
  // Unmounts an exposed shadow copy and lets its volume be written again.
  // Throws what the host state throws.
  void ForgetExposure(const ShadowCopy& copy);

  // OnLunEmpty for the snapshot disk of `copy`, through its provider.
  [[nodiscard]] HRESULT ReleaseSnapshotDisk(const ShadowCopy& copy, std::string& message);

  scsi::ScsiHost& host_;
  PhaseObserver observer_;
  LoadedProviders loaded_;
};

// The lock file that makes one deletion at a time, system-wide.
std::filesystem::path DeletionLockFile();

// The lock file of SnapshotSetLock.
std::filesystem::path SnapshotSetLockFile();

}  // namespace vosk::vss
