#include "vss/vss_service.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>

#include "base/file_lock.h"
#include "base/state_root.h"
#include "base/utf16.h"
#include "unique_hkey.h"

namespace vosk::vss {
namespace {

using Clock = std::chrono::steady_clock;

VSS_ID NewId() {
  static std::mt19937_64 random{std::random_device{}()};
  VSS_ID id;
  const std::uint64_t high = random(), low = random();
  std::memcpy(&id, &high, 8);
  std::memcpy(reinterpret_cast<std::uint8_t*>(&id) + 8, &low, 8);
  return id;
}

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// One volume of the set: the disk, the provider that took it, its ids.
struct Volume {
  HostDisk* disk;
  std::size_t provider;  // index into the set's providers
  VSS_ID snapshot_id;
  std::wstring device_name;
};

std::string Hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

}  // namespace

ServiceSettings ReadServiceSettings() {
  ServiceSettings settings;
  UniqueHkey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\VSS\\Settings", 0,
                    KEY_READ, key.out()) == ERROR_SUCCESS) {
    DWORD seconds = 0, size = sizeof seconds, type = 0;
    if (RegQueryValueExW(key.get(), L"HoldWritesTimeout", nullptr, &type,
                         reinterpret_cast<BYTE*>(&seconds), &size) == ERROR_SUCCESS &&
        type == REG_DWORD) {
      settings.hold_writes_limit = std::chrono::seconds(seconds);
    }
  }
  return settings;
}

std::filesystem::path SnapshotSetLockFile() { return StateRoot() / "vss-snapshot-set.lock"; }

VssService::VssService(scsi::ScsiHost& host, ServiceSettings settings)
    : host_(host), settings_(settings) {}

VssService::~VssService() {
  for (LoadedProvider& provider : loaded_) {
    (void)provider.notifications->OnUnload(FALSE);
    provider.notifications->Release();
    provider.set->Release();
    provider.hardware->Release();
  }
}

HRESULT VssService::Load(const RegisteredProvider& registration, LoadedProvider*& loaded) {
  for (LoadedProvider& provider : loaded_) {
    if (IsEqualGUID(provider.registration.id, registration.id)) {
      loaded = &provider;
      return S_OK;
    }
  }
  LoadedProvider provider{registration};
  HRESULT hr = CoCreateInstance(registration.class_id, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IVssHardwareSnapshotProvider,
                                reinterpret_cast<void**>(&provider.hardware));
  if (FAILED(hr)) return hr;
  if (FAILED(hr = provider.hardware->QueryInterface(IID_IVssProviderCreateSnapshotSet,
                                                    reinterpret_cast<void**>(&provider.set))) ||
      FAILED(
          hr = provider.hardware->QueryInterface(
              IID_IVssProviderNotifications, reinterpret_cast<void**>(&provider.notifications)))) {
    if (provider.set) provider.set->Release();
    provider.hardware->Release();
    return hr;
  }
  (void)provider.notifications->OnLoad(nullptr);
  loaded_.push_back(provider);
  loaded = &loaded_.back();
  return S_OK;
}

SetResult VssService::CreateSnapshotSet(const std::vector<std::string>& disk_paths, LONG context) {
  SetResult outcome;
  auto lock = FileLock::TryExclusive(SnapshotSetLockFile());
  if (!lock) {
    outcome.result = VSS_E_SNAPSHOT_SET_IN_PROGRESS;
    outcome.message = "another shadow copy set is being made";
    return outcome;
  }
  auto phase_start = Clock::now();
  const auto phase = [&](const char* name) {
    const auto now = Clock::now();
    outcome.timings.push_back({name, Milliseconds(now - phase_start)});
    phase_start = now;
  };

  std::vector<HostDisk> disks = DescribeHostDisks(host_);
  std::vector<RegisteredProvider> registered;
  if (FAILED(outcome.result = ListProviders(registered))) {
    outcome.message = "the registered providers cannot be read";
    return outcome;
  }
  std::vector<LoadedProvider*> providers;  // those the set uses, in first-use order
  std::vector<Volume> volumes;
  const auto fail = [&](HRESULT hr, std::string call, std::string message) {
    outcome.result = hr;
    outcome.failed_call = std::move(call);
    outcome.message = std::move(message);
    for (LoadedProvider* provider : providers) (void)provider->set->AbortSnapshots(outcome.set_id);
    return outcome;
  };

  for (const std::string& path : disk_paths) {
    auto disk =
        std::find_if(disks.begin(), disks.end(), [&](const HostDisk& d) { return d.path == path; });
    if (disk == disks.end())
      return fail(VSS_E_OBJECT_NOT_FOUND, "", "the host has no disk " + path);
    if (!disk->described) {
      return fail(VSS_E_VOLUME_NOT_SUPPORTED, "", path + " cannot be described: " + disk->reason);
    }
    Volume volume{&*disk, 0, NewId(), FromUtf8(path)};
    bool supported = false;
    for (const RegisteredProvider& registration : registered) {
      if (registration.type != VSS_PROV_HARDWARE) continue;
      LoadedProvider* provider = nullptr;
      if (FAILED(Load(registration, provider))) continue;
      BOOL answer = FALSE;
      VSS_PWSZ name = volume.device_name.data();
      const HRESULT hr =
          provider->hardware->AreLunsSupported(1, context, &name, &disk->info.get(), &answer);
      if (FAILED(hr)) return fail(hr, "AreLunsSupported", "the provider refused " + path);
      if (!answer) continue;
      auto known = std::find(providers.begin(), providers.end(), provider);
      volume.provider = static_cast<std::size_t>(known - providers.begin());
      if (known == providers.end()) providers.push_back(provider);
      supported = true;
      break;
    }
    if (!supported) return fail(VSS_E_VOLUME_NOT_SUPPORTED, "", "no provider supports " + path);
    volumes.push_back(volume);
  }
  phase("AreLunsSupported");

  outcome.set_id = NewId();
  for (Volume& volume : volumes) {
    VSS_PWSZ name = volume.device_name.data();
    const HRESULT hr = providers[volume.provider]->hardware->BeginPrepareSnapshot(
        outcome.set_id, volume.snapshot_id, context, 1, &name, &volume.disk->info.get());
    if (FAILED(hr))
      return fail(hr, "BeginPrepareSnapshot", "preparing " + volume.disk->path + " failed");
  }
  phase("BeginPrepareSnapshot");
  for (LoadedProvider* provider : providers) {
    if (HRESULT hr = provider->set->EndPrepareSnapshots(outcome.set_id); FAILED(hr)) {
      return fail(hr, "EndPrepareSnapshots", "the provider could not finish preparing");
    }
  }
  phase("EndPrepareSnapshots");
  for (LoadedProvider* provider : providers) {
    if (HRESULT hr = provider->set->PreCommitSnapshots(outcome.set_id); FAILED(hr)) {
      return fail(hr, "PreCommitSnapshots", "the provider refused to commit");
    }
  }
  phase("PreCommitSnapshots");
  const auto hold_start = Clock::now();
  for (LoadedProvider* provider : providers) {
    if (HRESULT hr = provider->set->CommitSnapshots(outcome.set_id); FAILED(hr)) {
      outcome.hold_writes_milliseconds = Milliseconds(Clock::now() - hold_start);
      return fail(hr, "CommitSnapshots", "the provider could not take the snapshots");
    }
  }
  const auto held = Clock::now() - hold_start;
  outcome.hold_writes_milliseconds = Milliseconds(held);
  phase("CommitSnapshots");
  if (held > settings_.hold_writes_limit) {
    return fail(VSS_E_HOLD_WRITES_TIMEOUT, "CommitSnapshots",
                "writes were held for " +
                    std::to_string(static_cast<long>(outcome.hold_writes_milliseconds)) +
                    " ms, longer than the " + std::to_string(settings_.hold_writes_limit.count()) +
                    " ms allowed");
  }
  for (LoadedProvider* provider : providers) {
    const LONG count =
        static_cast<LONG>(std::count_if(volumes.begin(), volumes.end(), [&](const Volume& v) {
          return providers[v.provider] == provider;
        }));
    if (HRESULT hr = provider->set->PostCommitSnapshots(outcome.set_id, count); FAILED(hr)) {
      return fail(hr, "PostCommitSnapshots", "the provider could not complete the set");
    }
  }
  for (LoadedProvider* provider : providers) {
    (void)provider->set->PreFinalCommitSnapshots(outcome.set_id);
    (void)provider->set->PostFinalCommitSnapshots(outcome.set_id);
  }
  phase("PostCommitSnapshots");

  // The target LUNs, per provider, with the source records of its volumes.
  std::vector<LunInformation> targets(volumes.size());
  for (std::size_t p = 0; p < providers.size(); ++p) {
    std::vector<std::size_t> own;
    for (std::size_t v = 0; v < volumes.size(); ++v) {
      if (volumes[v].provider == p) own.push_back(v);
    }
    std::vector<VSS_PWSZ> names;
    std::vector<VDS_LUN_INFORMATION> sources, destinations(own.size());
    for (std::size_t v : own) {
      names.push_back(volumes[v].device_name.data());
      sources.push_back(volumes[v].disk->info.get());
    }
    for (auto& destination : destinations) std::memset(&destination, 0, sizeof destination);
    HRESULT hr = providers[p]->hardware->GetTargetLuns(static_cast<LONG>(own.size()), names.data(),
                                                       sources.data(), destinations.data());
    for (std::size_t i = 0; i < own.size(); ++i) targets[own[i]].get() = destinations[i];
    if (FAILED(hr))
      return fail(hr, "GetTargetLuns", "the provider could not describe the snapshot LUNs");
    hr = providers[p]->hardware->LocateLuns(static_cast<LONG>(own.size()), destinations.data());
    if (FAILED(hr))
      return fail(hr, "LocateLuns", "the provider could not show the snapshot LUNs to the host");
  }
  phase("GetTargetLuns+LocateLuns");

  // The disks that arrived, recognised by their providers and paired with
  // the target records.
  std::vector<HostDisk> after = DescribeHostDisks(host_);
  std::vector<bool> paired(volumes.size(), false);
  const auto now_seconds = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  for (HostDisk& arrived : after) {
    const bool known = std::any_of(disks.begin(), disks.end(),
                                   [&](const HostDisk& d) { return d.path == arrived.path; });
    if (known || !arrived.described) continue;
    for (LoadedProvider* provider : providers) {
      LunInformation candidate = arrived.info.Clone();
      BOOL supported = FALSE;
      std::wstring name = FromUtf8(arrived.path);
      if (FAILED(provider->hardware->FillInLunInfo(name.data(), &candidate.get(), &supported)) ||
          !supported) {
        continue;
      }
      for (std::size_t v = 0; v < volumes.size(); ++v) {
        if (paired[v] || providers[volumes[v].provider] != provider ||
            !SameLun(candidate.get(), targets[v].get())) {
          continue;
        }
        paired[v] = true;
        ShadowCopy copy;
        copy.id = volumes[v].snapshot_id;
        copy.set_id = outcome.set_id;
        copy.provider_id = provider->registration.id;
        copy.original = volumes[v].disk->path;
        copy.snapshot_disk = arrived.path;
        copy.created = now_seconds;
        copy.attributes = static_cast<std::uint32_t>(context) | VSS_VOLSNAP_ATTR_HARDWARE_ASSISTED;
        outcome.shadow_copies.push_back(copy);
        break;
      }
      break;
    }
  }
  phase("FillInLunInfo");
  ChangeCatalogue([&](std::vector<ShadowCopy>& copies) {
    copies.insert(copies.end(), outcome.shadow_copies.begin(), outcome.shadow_copies.end());
    return !outcome.shadow_copies.empty();
  });
  if (outcome.shadow_copies.size() < volumes.size()) {
    outcome.result = VSS_S_SOME_SNAPSHOTS_NOT_IMPORTED;
    outcome.message = std::to_string(volumes.size() - outcome.shadow_copies.size()) +
                      " snapshot LUN(s) did not arrive on the host";
  }
  return outcome;
}

HRESULT VssService::DeleteShadowCopy(const VSS_ID& id, std::string& message) {
  std::optional<ShadowCopy> deleted;
  bool last_of_its_disk = false;
  ChangeCatalogue([&](std::vector<ShadowCopy>& copies) {
    auto it = std::find_if(copies.begin(), copies.end(),
                           [&](const ShadowCopy& c) { return IsEqualGUID(c.id, id); });
    if (it == copies.end()) return false;
    deleted = *it;
    copies.erase(it);
    last_of_its_disk = std::none_of(copies.begin(), copies.end(), [&](const ShadowCopy& c) {
      return c.snapshot_disk == deleted->snapshot_disk;
    });
    return true;
  });
  if (!deleted) {
    message = "no shadow copy has the id " + GuidToText(id);
    return VSS_E_OBJECT_NOT_FOUND;
  }
  message = "deleted";
  if (!last_of_its_disk) return S_OK;
  std::vector<RegisteredProvider> registered;
  (void)ListProviders(registered);
  auto registration = std::find_if(
      registered.begin(), registered.end(),
      [&](const RegisteredProvider& p) { return IsEqualGUID(p.id, deleted->provider_id); });
  LoadedProvider* provider = nullptr;
  if (registration == registered.end() || FAILED(Load(*registration, provider))) {
    message = "deleted; its provider is no longer registered, so the snapshot LUN stays";
    return S_OK;
  }
  std::vector<HostDisk> disks = DescribeHostDisks(host_);
  auto disk = std::find_if(disks.begin(), disks.end(),
                           [&](const HostDisk& d) { return d.path == deleted->snapshot_disk; });
  if (disk == disks.end() || !disk->described) {
    message = "deleted; the snapshot disk " + deleted->snapshot_disk + " has gone from the host";
    return S_OK;
  }
  std::wstring name = FromUtf8(disk->path);
  const HRESULT hr = provider->hardware->OnLunEmpty(name.data(), &disk->info.get());
  message = SUCCEEDED(hr) ? "deleted; the provider deleted the snapshot LUN"
                          : "deleted; the provider answered OnLunEmpty with " + Hex(hr);
  return S_OK;
}

}  // namespace vosk::vss
