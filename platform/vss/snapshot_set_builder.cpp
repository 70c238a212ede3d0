/*
 * Builds one shadow copy set through the hardware-provider protocol and records it in the
 * catalogue. Build runs the stages in order: checking the request, choosing a provider per disk,
 * BeginPrepareSnapshot and EndPrepareSnapshots, freeze, the commits inside the hold-writes limit,
 * system-provider copies, PostCommitSnapshots and thaw, GetTargetLuns and LocateLuns, then
 * matching arrived disks to exported LUNs. Each stage returns false once it has called Fail, which
 * fills outcome_, aborts the providers that reached EndPrepareSnapshots and deletes system copies
 * already taken. Each stage that succeeds ends in Phase, which appends its time and tells the
 * observer.
 */
#include "vss/snapshot_set_builder.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <set>

#include "base/unusable_state.h"
#include "base/utf16.h"
#include "vss/provider_choice.h"
#include "vss/provider_results.h"
#include "vss/system_provider.h"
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
  // A fresh host view is read on each call. Any exception counts as no volume, so the set goes on
  // with an empty name rather than failing.
  try {
    const win32::HostView host = win32::HostView::Now();
    const win32::Volume* volume = host.FindVolumeOfDisk(disk_number);
    return volume ? ToUtf8(volume->name) : std::string();
  } catch (const std::exception&) {
    return {};
  }
}

// A description counts only when it carries at least one identifier. ExportSnapshots uses this to
// mark which volumes were exported.
bool HoldsDescription(const VDS_LUN_INFORMATION& info) {
  return info.m_deviceIdDescriptor.m_rgIdentifiers != nullptr &&
         info.m_deviceIdDescriptor.m_cIdentifiers > 0;
}

}  // namespace

// host and providers are held by reference and must outlive the builder. The clock is taken once
// here and times the hold-writes window.
SnapshotSetBuilder::SnapshotSetBuilder(scsi::ScsiHost& host, LoadedProviders& providers,
                                       LONG context, PhaseObserver observer)
    : host_(host),
      loaded_(providers),
      context_(context),
      observer_(std::move(observer)),
      clock_(CurrentVssClock()) {}

SetResult SnapshotSetBuilder::Build(const SetRequest& request) {
  // The first timed phase starts here, so AreLunsSupported also includes the request checks and
  // the provider choice.
  phase_start_ = Clock::now();
  // With no snapshot ids given, the service makes a new set id. Otherwise the requestor's set id
  // is kept.
  outcome_.set_id = request.ids.snapshot_ids.empty() ? NewVssId() : request.ids.set_id;
  // Host, catalogue and allocation failures thrown from any stage go through Fail, so providers
  // are still aborted and system copies deleted. Other exceptions leave Build.
  try {
    // The chain stops at the first stage that returns false. The catalogue is written only when
    // all six succeed, a partial import included.
    if (CheckRequest(request.disk_paths) && AddVolumes(request) && PrepareSnapshots() &&
        CommitSnapshots(request) && ExportSnapshots() && ImportSnapshots()) {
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
    // A path named twice fails with VSS_E_OBJECT_ALREADY_EXISTS before the catalogue or the host
    // is read.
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
  // A host with two free disk numbers refuses a set of three disks.
  if (disk_paths.size() > free_numbers) {
    return Fail(VSS_E_MAXIMUM_NUMBER_OF_VOLUMES_REACHED, "",
                "the set needs " + std::to_string(disk_paths.size()) +
                    " new disks, but the host has room for only " + std::to_string(free_numbers) +
                    " more");
  }
  return true;
}

bool SnapshotSetBuilder::AddVolumes(const SetRequest& request) {
  std::vector<RegisteredProvider> registered;
  // The registered providers are read once and shared by every disk's choice.
  if (HRESULT hr = ListProviders(registered); FAILED(hr)) {
    return Fail(hr, "", "the registered providers cannot be read");
  }
  const std::vector<std::string>& disk_paths = request.disk_paths;
  volumes_.reserve(disk_paths.size());
  for (std::size_t i = 0; i < disk_paths.size(); ++i) {
    const std::string& path = disk_paths[i];
    auto disk = std::find_if(disks_.begin(), disks_.end(),
                             [&](const HostDisk& d) { return d.path == path; });
    if (disk == disks_.end())
      return Fail(VSS_E_OBJECT_NOT_FOUND, "", "the host has no disk " + path);
    const std::vector<VSS_ID>& ids = request.ids.snapshot_ids;
    // Snapshot ids the requestor gave are used in disk order. Disks past the end of that list get
    // new ids.
    const VSS_ID snapshot_id = i < ids.size() ? ids[i] : NewVssId();
    // The volume points into disks_ at the disk it snapshots.
    Volume volume{&*disk, nullptr, snapshot_id, FromUtf8(path), {}};
    // The first request.providers.size() disks take the provider AddToSnapshotSet chose. Any
    // further disk is asked afresh.
    const bool chosen = i < request.providers.size()
                            ? TakeChosenProvider(registered, request.providers[i], volume)
                            : ChooseProvider(registered, volume);
    if (!chosen) return false;
    // Only hardware providers are collected, since a system volume keeps a null provider.
    // providers_ holds each provider once, in order of first use, and that order drives every
    // later per-provider call and the aborts.
    if (volume.provider != nullptr) UseProvider(volume.provider);
    volumes_.push_back(std::move(volume));
  }
  Phase("AreLunsSupported");
  return true;
}

// A set made without a requestor asks which provider takes each volume as
// it begins.
bool SnapshotSetBuilder::ChooseProvider(const std::vector<RegisteredProvider>& registered,
                                        Volume& volume) {
  const std::string& path = volume.disk->path;
  VSS_ID chosen{};
  const HRESULT hr = vss::ChooseProvider(loaded_, registered, *volume.disk,
                                         FromUtf8(VolumeNameOfDisk(volume.disk->disk_number)),
                                         context_, GUID_NULL, chosen);
  // This answer is the service's own, so no failed call is named. The message separates a disk
  // that could not be described from one that no provider took.
  if (hr == VSS_E_VOLUME_NOT_SUPPORTED) {
    return Fail(hr, "",
                volume.disk->described ? "no provider supports " + path
                                       : path + " cannot be described (" + volume.disk->reason +
                                             ") and is no nonremovable local volume");
  }
  // Any other failure is charged to AreLunsSupported.
  if (FAILED(hr)) return Fail(hr, "AreLunsSupported", "the provider refused " + path);
  return TakeChosenProvider(registered, chosen, volume);
}

// The provider AddToSnapshotSet chose, which already said it supports the
// disk: it is not asked again.
bool SnapshotSetBuilder::TakeChosenProvider(const std::vector<RegisteredProvider>& registered,
                                            const VSS_ID& chosen, Volume& volume) {
  // The system provider needs no load. Its volume is copied in TakeSystemShadowCopies instead of
  // going through the hardware calls.
  if (IsEqualGUID(chosen, kSystemProviderId)) {
    volume.system = true;
    return true;
  }
  const auto registration =
      std::find_if(registered.begin(), registered.end(),
                   [&](const RegisteredProvider& p) { return IsEqualGUID(p.id, chosen); });
  // A provider unregistered between the choice and this set fails the set.
  if (registration == registered.end()) {
    return Fail(VSS_E_PROVIDER_NOT_REGISTERED, "",
                "the provider chosen for " + volume.disk->path + " is no longer registered");
  }
  // Whatever Load answers, a failure is reported as VSS_E_UNEXPECTED_PROVIDER_ERROR.
  if (HRESULT hr = loaded_.Load(*registration, volume.provider); FAILED(hr)) {
    return Fail(VSS_E_UNEXPECTED_PROVIDER_ERROR, "",
                "the provider chosen for " + volume.disk->path + " cannot be loaded");
  }
  return true;
}

void SnapshotSetBuilder::UseProvider(LoadedProvider* provider) {
  if (std::find(providers_.begin(), providers_.end(), provider) == providers_.end()) {
    providers_.push_back(provider);
  }
}

bool SnapshotSetBuilder::PrepareSnapshots() {
  for (Volume& volume : volumes_) {
    if (volume.system) continue;
    // The device name's own buffer serves as the one-element name array, so device_name must stay
    // unchanged during the call.
    VSS_PWSZ name = volume.device_name.data();
    VDS_LUN_INFORMATION& info = volume.disk->info.get();
    const HRESULT hr = volume.provider->hardware->BeginPrepareSnapshot(
        outcome_.set_id, volume.snapshot_id, context_, 1, &name, &info);
    if (FAILED(hr)) {
      return FailProvider(hr, "BeginPrepareSnapshot", "preparing " + volume.disk->path + " failed");
    }
  }
  Phase("BeginPrepareSnapshot");
  for (LoadedProvider* provider : providers_) {
    // The count rises before the call, so a provider whose EndPrepareSnapshots fails is still
    // aborted by Fail. end_prepared_ always counts a prefix of providers_.
    ++end_prepared_;
    if (HRESULT hr = provider->set->EndPrepareSnapshots(outcome_.set_id); FAILED(hr)) {
      return FailProvider(hr, "EndPrepareSnapshots", "the provider could not finish preparing");
    }
  }
  Phase("EndPrepareSnapshots");
  return true;
}

bool SnapshotSetBuilder::CommitSnapshots(const SetRequest& request) {
  if (request.freeze) {
    // A freeze failure fails the set with the writer's code and aborts every end-prepared
    // provider.
    if (const HRESULT hr = request.freeze(); FAILED(hr)) {
      return Fail(hr, "", "a writer could not freeze");
    }
  }
  for (LoadedProvider* provider : providers_) {
    if (HRESULT hr = provider->set->PreCommitSnapshots(outcome_.set_id); FAILED(hr)) {
      return FailProvider(hr, "PreCommitSnapshots", "the provider refused to commit");
    }
  }
  Phase("PreCommitSnapshots");
  // The writes are held from here until every commit returned and the
  // system provider's copies are made; the kernel gives up the hold when
  // that takes longer than the limit.
  const auto hold_start = clock_.Now();
  // Each check stores the hold so far in outcome_, so the reported duration is the one at the last
  // check.
  const auto held_too_long = [&] {
    const auto held = clock_.Now() - hold_start;
    outcome_.hold_writes_milliseconds = Milliseconds(held);
    return held > kHoldWritesLimit;
  };
  const auto fail_hold = [&] {
    return Fail(VSS_E_HOLD_WRITES_TIMEOUT, "CommitSnapshots",
                "writes were held for " +
                    std::to_string(static_cast<long>(outcome_.hold_writes_milliseconds)) +
                    " ms; the system releases them after " +
                    std::to_string(std::chrono::milliseconds(kHoldWritesLimit).count()) + " ms");
  };
  // The limit is checked after each provider's commit, so a slow commit fails the set before the
  // next provider is asked.
  for (LoadedProvider* provider : providers_) {
    if (HRESULT hr = provider->set->CommitSnapshots(outcome_.set_id); FAILED(hr)) {
      (void)held_too_long();
      return FailProvider(hr, "CommitSnapshots", "the provider could not take the snapshots");
    }
    if (held_too_long()) return fail_hold();
  }
  // System copies are taken inside the hold, after every hardware commit, and count toward its
  // time.
  if (!TakeSystemShadowCopies()) return false;
  if (held_too_long()) return fail_hold();
  Phase("CommitSnapshots");
  for (LoadedProvider* provider : providers_) {
    // Each provider is told how many of the set's volumes it took.
    if (HRESULT hr = provider->set->PostCommitSnapshots(outcome_.set_id, VolumesOf(provider));
        FAILED(hr)) {
      return FailProvider(hr, "PostCommitSnapshots", "the provider could not complete the set");
    }
  }
  if (request.thaw) {
    if (const HRESULT hr = request.thaw(); FAILED(hr)) {
      return Fail(hr, "", "a writer could not thaw");
    }
  }
  // The final-commit answers are not checked.
  for (LoadedProvider* provider : providers_) {
    (void)provider->set->PreFinalCommitSnapshots(outcome_.set_id);
    (void)provider->set->PostFinalCommitSnapshots(outcome_.set_id);
  }
  Phase("PostCommitSnapshots");
  return true;
}

bool SnapshotSetBuilder::TakeSystemShadowCopies() {
  for (Volume& volume : volumes_) {
    if (!volume.system) continue;
    // The name is looked up before copying. With no volume in the host model, TakeSystemShadowCopy
    // gets an empty name.
    const std::string name = VolumeNameOfDisk(volume.disk->disk_number);
    try {
      TakeSystemShadowCopy(volume.snapshot_id, FromUtf8(name));
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& error) {
      return Fail(VSS_E_UNEXPECTED, "",
                  "the files of " + name + " cannot be copied: " + error.what());
    }
    // taken marks the copy so Fail deletes it if a later stage fails.
    volume.taken = true;
  }
  return true;
}

bool SnapshotSetBuilder::ExportSnapshots() {
  for (LoadedProvider* provider : providers_) {
    // One GetTargetLuns call per provider takes parallel arrays of that provider's volumes, in
    // volumes_ order.
    std::vector<Volume*> own;
    for (Volume& volume : volumes_) {
      if (volume.provider == provider) own.push_back(&volume);
    }
    std::vector<VSS_PWSZ> names;
    std::vector<VDS_LUN_INFORMATION> sources, destinations(own.size());
    for (Volume* volume : own) {
      names.push_back(volume->device_name.data());
      // sources holds struct copies of the disks' descriptions, whose inner pointers still lead
      // into the disks' records.
      sources.push_back(volume->disk->info.get());
    }
    // Destinations start zeroed, so a record the provider never fills has no identifiers and
    // counts as not exported.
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
      return FailProvider(exported, "GetTargetLuns",
                          "the provider could not describe the snapshot LUNs");
    }
    // The targets own the blocks `destinations` points to; LocateLuns may
    // rewrite the records, so they are taken back as it leaves them.
    const HRESULT located =
        provider->hardware->LocateLuns(static_cast<LONG>(own.size()), destinations.data());
    // The records are copied back whatever LocateLuns answered.
    for (std::size_t i = 0; i < own.size(); ++i) own[i]->target.get() = destinations[i];
    if (FAILED(located)) {
      return FailProvider(located, "LocateLuns",
                          "the provider could not show the snapshot LUNs to the host");
    }
  }
  Phase("GetTargetLuns+LocateLuns");
  return true;
}

bool SnapshotSetBuilder::ImportSnapshots() {
  for (Volume& volume : volumes_) {
    // System copies are recorded first, with no snapshot disk.
    if (!volume.system) continue;
    volume.imported = true;
    outcome_.shadow_copies.push_back(ShadowCopyOf(volume, kSystemProviderId, ""));
  }
  // Each newly arrived, described disk is offered to the providers in order. The first one that
  // claims it ends that disk's search, even when no volume matches.
  for (const HostDisk& arrived : DescribeArrivedDisks(host_, disks_)) {
    if (!arrived.described) continue;
    for (LoadedProvider* provider : providers_) {
      // Each provider gets its own copy of the description, since FillInLunInfo may rewrite it.
      LunInformation candidate = arrived.info.Clone();
      BOOL supported = FALSE;
      std::wstring name = FromUtf8(arrived.path);
      // What the provider answers is not used: only whether it knows the disk.
      (void)provider->hardware->FillInLunInfo(name.data(), &candidate.get(), &supported);
      if (!supported) continue;
      auto volume = std::find_if(volumes_.begin(), volumes_.end(), [&](const Volume& v) {
        // Imported volumes are skipped, so each volume takes at most one arrived disk.
        return !v.imported && v.exported && v.provider == provider &&
               SameLun(candidate.get(), v.target.get());
      });
      if (volume != volumes_.end()) {
        volume->imported = true;
        outcome_.shadow_copies.push_back(
            ShadowCopyOf(*volume, provider->registration.id, arrived.path));
      }
      break;
    }
  }
  Phase("FillInLunInfo");
  // Each volume yields at most one copy, so four volumes with three arrivals leave 1 missing.
  const std::size_t missing = volumes_.size() - outcome_.shadow_copies.size();
  if (missing > 0) {
    // A partial set still returns true, so Build records the copies that did arrive.
    outcome_.result = VSS_S_SOME_SNAPSHOTS_NOT_IMPORTED;
    outcome_.message = std::to_string(missing) + " snapshot LUN(s) did not arrive on the host:";
    for (const Volume& volume : volumes_) {
      if (!volume.imported) outcome_.message += " " + volume.disk->path;
    }
  }
  return true;
}

ShadowCopy SnapshotSetBuilder::ShadowCopyOf(const Volume& volume, const VSS_ID& provider_id,
                                            const std::string& snapshot_disk) const {
  ShadowCopy copy;
  copy.id = volume.snapshot_id;
  copy.set_id = outcome_.set_id;
  copy.provider_id = provider_id;
  copy.original = volume.disk->path;
  copy.original_volume = VolumeNameOfDisk(volume.disk->disk_number);
  copy.snapshot_disk = snapshot_disk;
  // Seconds since 1970, the unit that FileTimeOf in the record lookup converts.
  copy.created = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
  // The context's bits become the attributes, with hardware-assisted added for copies a provider
  // made.
  copy.attributes = static_cast<std::uint32_t>(context_);
  if (!volume.system) copy.attributes |= VSS_VOLSNAP_ATTR_HARDWARE_ASSISTED;
  return copy;
}

void SnapshotSetBuilder::RecordShadowCopies() {
  // Nothing is written when no copy arrived.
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
  // Copies gathered so far are dropped, so a failed set lists none.
  outcome_.shadow_copies.clear();
  // Only providers that reached EndPrepareSnapshots are aborted, in providers_ order. Their
  // answers are ignored.
  for (std::size_t i = 0; i < end_prepared_; ++i) {
    (void)providers_[i]->set->AbortSnapshots(outcome_.set_id);
  }
  for (Volume& volume : volumes_) {
    if (!volume.taken) continue;
    // A deletion failure is reported, not rethrown, so cleanup goes on and the first failure's
    // code stands.
    try {
      DeleteSystemShadowCopy(volume.snapshot_id);
    } catch (const std::exception& error) {
      ReportUnusableState("VSS", error);
    }
    volume.taken = false;
  }
  return false;
}

bool SnapshotSetBuilder::FailProvider(HRESULT hr, const char* call, std::string message) {
  // A GetTargetLuns answer of E_FAIL is reported as VSS_E_UNEXPECTED_PROVIDER_ERROR. The message
  // then adds the raw code as ResultText renders it.
  const HRESULT reported = AsVssReports(call, hr);
  if (reported != hr)
    message += " (it answered " + ResultText(hr) + ", which " + call + " may not answer)";
  return Fail(reported, call, std::move(message));
}

void SnapshotSetBuilder::Phase(const char* name) {
  const auto now = Clock::now();
  // The phase's time runs from the end of the previous phase, or from the start of Build.
  outcome_.timings.push_back({name, Milliseconds(now - phase_start_)});
  if (observer_) observer_(name);
  // The clock restarts after the observer returns, so the observer's own time stays out of every
  // phase.
  phase_start_ = Clock::now();
}

LONG SnapshotSetBuilder::VolumesOf(const LoadedProvider* provider) const {
  // Counts the set's volumes that this provider took. System volumes have a null provider and are
  // never counted here.
  return static_cast<LONG>(std::count_if(volumes_.begin(), volumes_.end(),
                                         [&](const Volume& v) { return v.provider == provider; }));
}

}  // namespace vosk::vss
