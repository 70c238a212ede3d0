/*
 * Carries out the service's requests. Sets are built one at a time, each by a fresh
 * SnapshotSetBuilder, while the caller holds the system-wide set lock. Provider lookups read the
 * host's disks and the registry on each call. A deletion runs under its own exclusive file lock.
 * It finds the record in the catalogue and removes any exposure. It then deletes the system
 * provider's files, or, for the last copy on a snapshot disk, asks the provider to empty the LUN.
 * The record is erased last.
 */
#include "vss/vss_service.h"

#include <algorithm>
#include <cstdio>

#include "base/file_lock.h"
#include "base/guid_text.h"
#include "base/state_root.h"
#include "base/utf16.h"
#include "vss/provider_choice.h"
#include "vss/provider_results.h"
#include "vss/requestor_lookup.h"
#include "vss/snapshot_set_builder.h"
#include "vss/system_provider.h"
#include "win32/host_admin.h"
#include "win32/host_view.h"

namespace vosk::vss {
namespace {}  // namespace

std::filesystem::path SnapshotSetLockFile() { return StateRoot() / "vss-snapshot-set.lock"; }

std::filesystem::path DeletionLockFile() { return StateRoot() / "vss-deletion.lock"; }

std::optional<SnapshotSetLock> SnapshotSetLock::TryTake() {
  auto lock = FileLock::TryExclusive(SnapshotSetLockFile());
  if (!lock) return std::nullopt;
  return SnapshotSetLock(std::move(*lock));
}

VssService::VssService(scsi::ScsiHost& host, PhaseObserver observer)
    : host_(host), observer_(std::move(observer)) {}

VssService::~VssService() = default;

SetResult VssService::CreateSnapshotSet(const std::vector<std::string>& disk_paths, LONG context) {
  // TryTake does not wait: while another holder has the lock, the call returns
  // VSS_E_SNAPSHOT_SET_IN_PROGRESS at once. Otherwise the lock stays held until this function
  // returns, so it covers the whole build.
  const auto lock = SnapshotSetLock::TryTake();
  if (!lock) {
    SetResult busy;
    busy.result = VSS_E_SNAPSHOT_SET_IN_PROGRESS;
    busy.message = "another shadow copy set is being made";
    return busy;
  }
  SetRequest request;
  request.disk_paths = disk_paths;
  return CreateSnapshotSet(*lock, request, context);
}

SetResult VssService::CreateSnapshotSet(const SnapshotSetLock& /*held*/, const SetRequest& request,
                                        LONG context) {
  // Each set gets a new builder, but all of them share loaded_, so providers loaded for one set
  // stay loaded for the next.
  return SnapshotSetBuilder(host_, loaded_, context, observer_).Build(request);
}

HRESULT VssService::FindProvider(const std::string& path, const std::wstring& volume, LONG context,
                                 const VSS_ID& wanted, VSS_ID& provider_id) {
  // The disks are read fresh on each call, and the disk is matched by exact path.
  std::vector<HostDisk> disks = DescribeHostDisks(host_);
  auto disk =
      std::find_if(disks.begin(), disks.end(), [&](const HostDisk& d) { return d.path == path; });
  if (disk == disks.end()) return VSS_E_OBJECT_NOT_FOUND;
  std::vector<RegisteredProvider> registered;
  if (HRESULT hr = ListProviders(registered); FAILED(hr)) return hr;
  return ChooseProvider(loaded_, registered, *disk, volume, context, wanted, provider_id);
}

HRESULT VssService::DeleteShadowCopy(const VSS_ID& id, std::string& message) {
  // The lock is held for the whole deletion. Two deletions on the same snapshot disk therefore
  // cannot both count the other's copy and both skip the release.
  FileLock deletion(DeletionLockFile(), FileLock::Mode::kExclusive);
  const CatalogueCopies catalogue = ReadCatalogue();
  const std::vector<ShadowCopy>& copies = *catalogue;
  auto copy = std::find_if(copies.begin(), copies.end(),
                           [&](const ShadowCopy& c) { return IsEqualGUID(c.id, id); });
  if (copy == copies.end()) {
    message = "no shadow copy has the id " + FormatGuid(id);
    return VSS_E_OBJECT_NOT_FOUND;
  }
  // Counted before anything changes. For example, two records on one snapshot disk give a count of
  // 2, so only this record goes and the LUN stays for the other.
  const bool last_of_its_disk =
      std::count_if(copies.begin(), copies.end(), [&](const ShadowCopy& c) {
        return c.snapshot_disk == copy->snapshot_disk;
      }) == 1;
  message = "deleted";
  // The exposure goes first. If removing it throws, nothing else has been touched and the record
  // is kept.
  if (!copy->exposed_name.empty()) {
    try {
      ForgetExposure(*copy);
    } catch (const std::exception& error) {
      message = std::string("its exposure cannot be removed (") + error.what() +
                "); the shadow copy is kept";
      return VSS_E_UNEXPECTED;
    }
  }
  HRESULT released = S_OK;
  // A system provider copy has its own folder and volume, so these are deleted whether or not
  // other copies share the snapshot disk.
  if (IsEqualGUID(copy->provider_id, kSystemProviderId)) {
    try {
      DeleteSystemShadowCopy(copy->id);
    } catch (const std::exception& error) {
      message = std::string("its files cannot be removed (") + error.what() +
                "); the shadow copy is kept";
      return VSS_E_UNEXPECTED;
    }
  } else if (last_of_its_disk) {
    // A failure keeps the record. S_FALSE, meaning the snapshot disk was already gone, still lets
    // the record be erased and is then returned to the caller.
    released = ReleaseSnapshotDisk(*copy, message);
    if (FAILED(released)) return released;
  }
  // Records are erased by id; the callback returns whether any record was erased.
  ChangeCatalogue([&](std::vector<ShadowCopy>& stored) {
    return std::erase_if(stored, [&](const ShadowCopy& c) { return IsEqualGUID(c.id, id); }) > 0;
  });
  return released;
}

void VssService::ForgetExposure(const ShadowCopy& copy) {
  try {
    win32::UnmountVolume(FromUtf8(copy.exposed_name));
  } catch (const win32::HostAdminError&) {
    // Unmounted by hand already: nothing is left to take away.
  }
  // The volume is made writable again only when the snapshot disk has a number and the host shows
  // a volume on it; otherwise the step is skipped.
  if (const auto disk = DiskNumberOf(copy.snapshot_disk)) {
    const win32::HostView host = win32::HostView::Now();
    if (const win32::Volume* volume = host.FindVolumeOfDisk(*disk)) {
      win32::SetVolumeReadOnly(volume->name, false);
    }
  }
}

HRESULT VssService::ReleaseSnapshotDisk(const ShadowCopy& copy, std::string& message) {
  // Whether there is anything left to release comes first: a deletion
  // killed once the array had deleted the snapshot left only the record.
  std::optional<HostDisk> disk;
  try {
    // A host read error keeps the record and is returned as a Win32 HRESULT.
    disk = DescribeHostDisk(host_, copy.snapshot_disk);
  } catch (const HostError& error) {
    message = std::string(error.what()) + "; the shadow copy is kept";
    return HRESULT_FROM_WIN32(error.host_error());
  }
  // No disk on the host means only the record was left, so S_FALSE lets the caller erase it.
  if (!disk) {
    message = "deleted; its snapshot was already gone (the host no longer shows its disk " +
              copy.snapshot_disk + ")";
    return S_FALSE;
  }
  std::vector<RegisteredProvider> registered;
  if (HRESULT hr = ListProviders(registered); FAILED(hr)) {
    message =
        "the registered providers cannot be read (" + ResultText(hr) + "); the shadow copy is kept";
    return hr;
  }
  auto registration = std::find_if(
      registered.begin(), registered.end(),
      [&](const RegisteredProvider& p) { return IsEqualGUID(p.id, copy.provider_id); });
  // S_OK here lets the caller erase the record, even though no provider is left to delete the LUN.
  if (registration == registered.end()) {
    message = "deleted; its provider is no longer registered, so the snapshot LUN stays";
    return S_OK;
  }
  LoadedProvider* provider = nullptr;
  if (HRESULT hr = loaded_.Load(*registration, provider); FAILED(hr)) {
    message = "its provider cannot be loaded (" + ResultText(hr) + "); the shadow copy is kept";
    return hr;
  }
  // This check comes only after the provider has loaded, so a load failure is reported first.
  if (!disk->described) {
    message = "the snapshot disk " + copy.snapshot_disk + " cannot be described (" + disk->reason +
              "); the shadow copy is kept";
    return VSS_E_UNEXPECTED;
  }
  std::wstring name = FromUtf8(disk->path);
  // The provider is asked to describe the LUN before it is told the LUN
  // is empty; what it answers is not used.
  BOOL supported = FALSE;
  // The provider fills in a clone, so whatever it writes does not change the information that
  // OnLunEmpty receives below.
  LunInformation described = disk->info.Clone();
  (void)provider->hardware->FillInLunInfo(name.data(), &described.get(), &supported);
  // AsVssReports turns the provider's answer into the code VSS would report for OnLunEmpty; a
  // failure keeps the record.
  const HRESULT hr =
      AsVssReports("OnLunEmpty", provider->hardware->OnLunEmpty(name.data(), &disk->info.get()));
  if (FAILED(hr)) {
    message = "the provider refused to delete the snapshot LUN (OnLunEmpty answered " +
              ResultText(hr) + "); the shadow copy is kept";
    return hr;
  }
  message = "deleted; the provider deleted the snapshot LUN";
  return S_OK;
}

}  // namespace vosk::vss
