#include "vss/snapshot_set_builder.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <set>

#include "base/unusable_state.h"
#include "base/utf16.h"
#include "vss/vss_id.h"
#include "win32/host_view.h"

namespace vosk::vss {
namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// The unique name of the volume the disk carries, or nothing when the host
// model has no volume for it.
std::string VolumeNameOfDisk(std::uint32_t disk_number) {
  try {
    const win32::HostView host = win32::HostView::Now();
    const win32::Volume* volume = host.FindVolumeOfDisk(disk_number);
    return volume ? ToUtf8(volume->name) : std::string();
  } catch (const std::exception&) {
    return {};
  }
}

bool HoldsDescription(const VDS_LUN_INFORMATION& info) {
  return info.m_deviceIdDescriptor.m_rgIdentifiers != nullptr &&
         info.m_deviceIdDescriptor.m_cIdentifiers > 0;
}

}  // namespace

SnapshotSetBuilder::SnapshotSetBuilder(scsi::ScsiHost& host, LoadedProviders& providers,
                                       std::chrono::milliseconds hold_writes_limit, LONG context,
                                       PhaseObserver observer)
    : host_(host),
      loaded_(providers),
      hold_writes_limit_(hold_writes_limit),
      context_(context),
      observer_(std::move(observer)) {}

SetResult SnapshotSetBuilder::Build(const std::vector<std::string>& disk_paths, const SetIds& ids) {
  phase_start_ = Clock::now();
  outcome_.set_id = ids.snapshot_ids.empty() ? NewVssId() : ids.set_id;
  try {
    if (CheckRequest(disk_paths) && AddVolumes(disk_paths, ids) && PrepareSnapshots() &&
        CommitSnapshots() && ExportSnapshots() && ImportSnapshots()) {
      RecordShadowCopies();
    }
  } catch (const HostError& error) {
    (void)Fail(HRESULT_FROM_WIN32(error.host_error()), "", error.what());
  } catch (const CatalogueError& error) {
    ReportUnusableState("VSS", error);
    (void)Fail(VSS_E_UNEXPECTED, "", error.what());
  } catch (const std::bad_alloc&) {
    (void)Fail(E_OUTOFMEMORY, "", "the task allocator has no room for a LUN description");
  }
  return std::move(outcome_);
}

bool SnapshotSetBuilder::CheckRequest(const std::vector<std::string>& disk_paths) {
  std::set<std::string> named;
  for (const std::string& path : disk_paths) {
    if (!named.insert(path).second) {
      return Fail(VSS_E_OBJECT_ALREADY_EXISTS, "", path + " is named twice");
    }
  }
  (void)ReadCatalogue();  // a set that could not be recorded is not begun
  disks_ = DescribeHostDisks(host_);
  // Each snapshot LUN arrives as a disk of its own, and the host numbers
  // its disks only up to kMaxDisks: a snapshot past the last number would
  // be made on the array and never seen.
  const std::size_t free_numbers = scsi::kMaxDisks - disks_.size();
  if (disk_paths.size() > free_numbers) {
    return Fail(VSS_E_MAXIMUM_NUMBER_OF_VOLUMES_REACHED, "",
                "the set needs " + std::to_string(disk_paths.size()) +
                    " new disks, but the host has room for only " + std::to_string(free_numbers) +
                    " more");
  }
  return true;
}

bool SnapshotSetBuilder::AddVolumes(const std::vector<std::string>& disk_paths,
                                    const SetIds& ids) {
  std::vector<RegisteredProvider> registered;
  if (HRESULT hr = ListProviders(registered); FAILED(hr)) {
    return Fail(hr, "", "the registered providers cannot be read");
  }
  volumes_.reserve(disk_paths.size());
  for (std::size_t i = 0; i < disk_paths.size(); ++i) {
    const std::string& path = disk_paths[i];
    auto disk = std::find_if(disks_.begin(), disks_.end(),
                             [&](const HostDisk& d) { return d.path == path; });
    if (disk == disks_.end())
      return Fail(VSS_E_OBJECT_NOT_FOUND, "", "the host has no disk " + path);
    if (!disk->described) {
      return Fail(VSS_E_VOLUME_NOT_SUPPORTED, "", path + " cannot be described: " + disk->reason);
    }
    const VSS_ID snapshot_id = i < ids.snapshot_ids.size() ? ids.snapshot_ids[i] : NewVssId();
    Volume volume{&*disk, nullptr, snapshot_id, FromUtf8(path), {}};
    for (const RegisteredProvider& registration : registered) {
      if (registration.type != VSS_PROV_HARDWARE) continue;
      LoadedProvider* provider = nullptr;
      if (FAILED(loaded_.Load(registration, provider))) continue;
      BOOL supported = FALSE;
      VSS_PWSZ name = volume.device_name.data();
      VDS_LUN_INFORMATION& info = disk->info.get();
      const HRESULT hr =
          provider->hardware->AreLunsSupported(1, context_, &name, &info, &supported);
      if (FAILED(hr)) return Fail(hr, "AreLunsSupported", "the provider refused " + path);
      if (!supported) continue;
      volume.provider = provider;
      if (std::find(providers_.begin(), providers_.end(), provider) == providers_.end()) {
        providers_.push_back(provider);
      }
      break;
    }
    if (volume.provider == nullptr) {
      return Fail(VSS_E_VOLUME_NOT_SUPPORTED, "", "no provider supports " + path);
    }
    volumes_.push_back(std::move(volume));
  }
  Phase("AreLunsSupported");
  return true;
}

bool SnapshotSetBuilder::PrepareSnapshots() {
  for (Volume& volume : volumes_) {
    VSS_PWSZ name = volume.device_name.data();
    VDS_LUN_INFORMATION& info = volume.disk->info.get();
    const HRESULT hr = volume.provider->hardware->BeginPrepareSnapshot(
        outcome_.set_id, volume.snapshot_id, context_, 1, &name, &info);
    if (FAILED(hr)) {
      return Fail(hr, "BeginPrepareSnapshot", "preparing " + volume.disk->path + " failed");
    }
  }
  Phase("BeginPrepareSnapshot");
  for (LoadedProvider* provider : providers_) {
    if (HRESULT hr = provider->set->EndPrepareSnapshots(outcome_.set_id); FAILED(hr)) {
      return Fail(hr, "EndPrepareSnapshots", "the provider could not finish preparing");
    }
  }
  Phase("EndPrepareSnapshots");
  return true;
}

bool SnapshotSetBuilder::CommitSnapshots() {
  for (LoadedProvider* provider : providers_) {
    if (HRESULT hr = provider->set->PreCommitSnapshots(outcome_.set_id); FAILED(hr)) {
      return Fail(hr, "PreCommitSnapshots", "the provider refused to commit");
    }
  }
  Phase("PreCommitSnapshots");
  const auto hold_start = Clock::now();
  for (LoadedProvider* provider : providers_) {
    if (HRESULT hr = provider->set->CommitSnapshots(outcome_.set_id); FAILED(hr)) {
      outcome_.hold_writes_milliseconds = Milliseconds(Clock::now() - hold_start);
      return Fail(hr, "CommitSnapshots", "the provider could not take the snapshots");
    }
  }
  const auto held = Clock::now() - hold_start;
  outcome_.hold_writes_milliseconds = Milliseconds(held);
  Phase("CommitSnapshots");
  if (held > hold_writes_limit_) {
    return Fail(VSS_E_HOLD_WRITES_TIMEOUT, "CommitSnapshots",
                "writes were held for " +
                    std::to_string(static_cast<long>(outcome_.hold_writes_milliseconds)) +
                    " ms, longer than the " + std::to_string(hold_writes_limit_.count()) +
                    " ms allowed");
  }
  for (LoadedProvider* provider : providers_) {
    if (HRESULT hr = provider->set->PostCommitSnapshots(outcome_.set_id, VolumesOf(provider));
        FAILED(hr)) {
      return Fail(hr, "PostCommitSnapshots", "the provider could not complete the set");
    }
  }
  for (LoadedProvider* provider : providers_) {
    (void)provider->set->PreFinalCommitSnapshots(outcome_.set_id);
    (void)provider->set->PostFinalCommitSnapshots(outcome_.set_id);
  }
  Phase("PostCommitSnapshots");
  return true;
}

bool SnapshotSetBuilder::ExportSnapshots() {
  for (LoadedProvider* provider : providers_) {
    std::vector<Volume*> own;
    for (Volume& volume : volumes_) {
      if (volume.provider == provider) own.push_back(&volume);
    }
    std::vector<VSS_PWSZ> names;
    std::vector<VDS_LUN_INFORMATION> sources, destinations(own.size());
    for (Volume* volume : own) {
      names.push_back(volume->device_name.data());
      sources.push_back(volume->disk->info.get());
    }
    for (auto& destination : destinations) std::memset(&destination, 0, sizeof destination);
    const HRESULT exported = provider->hardware->GetTargetLuns(
        static_cast<LONG>(own.size()), names.data(), sources.data(), destinations.data());
    // The records are the service's from here, whatever the answer: a
    // provider that failed may still have described some snapshot LUNs.
    for (std::size_t i = 0; i < own.size(); ++i) {
      own[i]->target.get() = destinations[i];
      own[i]->exported = HoldsDescription(destinations[i]);
    }
    if (FAILED(exported)) {
      return Fail(exported, "GetTargetLuns", "the provider could not describe the snapshot LUNs");
    }
    // The targets own the blocks `destinations` points to; LocateLuns may
    // rewrite the records, so they are taken back as it leaves them.
    const HRESULT located =
        provider->hardware->LocateLuns(static_cast<LONG>(own.size()), destinations.data());
    for (std::size_t i = 0; i < own.size(); ++i) own[i]->target.get() = destinations[i];
    if (FAILED(located)) {
      return Fail(located, "LocateLuns",
                  "the provider could not show the snapshot LUNs to the host");
    }
  }
  Phase("GetTargetLuns+LocateLuns");
  return true;
}

bool SnapshotSetBuilder::ImportSnapshots() {
  for (const HostDisk& arrived : DescribeArrivedDisks(host_, disks_)) {
    if (!arrived.described) continue;
    for (LoadedProvider* provider : providers_) {
      LunInformation candidate = arrived.info.Clone();
      BOOL supported = FALSE;
      std::wstring name = FromUtf8(arrived.path);
      if (FAILED(provider->hardware->FillInLunInfo(name.data(), &candidate.get(), &supported)) ||
          !supported) {
        continue;
      }
      auto volume = std::find_if(volumes_.begin(), volumes_.end(), [&](const Volume& v) {
        return !v.imported && v.exported && v.provider == provider &&
               SameLun(candidate.get(), v.target.get());
      });
      if (volume != volumes_.end()) {
        volume->imported = true;
        ShadowCopy copy;
        copy.id = volume->snapshot_id;
        copy.set_id = outcome_.set_id;
        copy.provider_id = provider->registration.id;
        copy.original = volume->disk->path;
        copy.original_volume = VolumeNameOfDisk(volume->disk->disk_number);
        copy.snapshot_disk = arrived.path;
        copy.created = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
        copy.attributes = static_cast<std::uint32_t>(context_) | VSS_VOLSNAP_ATTR_HARDWARE_ASSISTED;
        outcome_.shadow_copies.push_back(copy);
      }
      break;
    }
  }
  Phase("FillInLunInfo");
  const std::size_t missing = volumes_.size() - outcome_.shadow_copies.size();
  if (missing > 0) {
    ReturnUnimportedSnapshots();
    outcome_.result = VSS_S_SOME_SNAPSHOTS_NOT_IMPORTED;
    outcome_.message = std::to_string(missing) +
                       " snapshot LUN(s) did not arrive on the host; their snapshots were handed "
                       "back to the provider";
  }
  return true;
}

void SnapshotSetBuilder::RecordShadowCopies() {
  if (outcome_.shadow_copies.empty()) return;
  ChangeCatalogue([&](std::vector<ShadowCopy>& copies) {
    copies.insert(copies.end(), outcome_.shadow_copies.begin(), outcome_.shadow_copies.end());
    return true;
  });
}

bool SnapshotSetBuilder::Fail(HRESULT hr, std::string call, std::string message) {
  outcome_.result = hr;
  outcome_.failed_call = std::move(call);
  outcome_.message = std::move(message);
  outcome_.shadow_copies.clear();
  for (Volume& volume : volumes_) volume.imported = false;
  // Before the abort: the provider finds a snapshot to delete only while
  // it still holds the set's records.
  ReturnUnimportedSnapshots();
  for (LoadedProvider* provider : providers_) (void)provider->set->AbortSnapshots(outcome_.set_id);
  return false;
}

void SnapshotSetBuilder::ReturnUnimportedSnapshots() {
  for (Volume& volume : volumes_) {
    if (!volume.exported || volume.imported) continue;
    std::wstring no_disk;  // the snapshot LUN never became a disk of the host
    (void)volume.provider->hardware->OnLunEmpty(no_disk.data(), &volume.target.get());
    volume.exported = false;
  }
}

void SnapshotSetBuilder::Phase(const char* name) {
  const auto now = Clock::now();
  outcome_.timings.push_back({name, Milliseconds(now - phase_start_)});
  if (observer_) observer_(name);
  phase_start_ = Clock::now();
}

LONG SnapshotSetBuilder::VolumesOf(const LoadedProvider* provider) const {
  return static_cast<LONG>(std::count_if(volumes_.begin(), volumes_.end(),
                                         [&](const Volume& v) { return v.provider == provider; }));
}

}  // namespace vosk::vss
