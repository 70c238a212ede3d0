/*
 * Answers the lookups made on the requestor side. It turns catalogue shadow copies into the
 * records VSS hands out, parses physicaldrive paths, reads the catalogue, and resolves named
 * volumes and exposure targets against a fresh view of the host model. A record takes its set
 * count from how many catalogue copies share its set id, and its machine fields from the local
 * host name. RecordsOf counts every set once up front and builds each record only when it is
 * fetched. Catalogue and host failures are reported as unusable state and answered
 * VSS_E_UNEXPECTED, except in CheckExposureTarget, which lets host exceptions through.
 */
#include "vss/requestor_lookup.h"

#include <unistd.h>

#include <algorithm>
#include <map>

#include "base/guid_less.h"
#include "base/unusable_state.h"
#include "base/utf16.h"
#include "win32/file_times.h"
#include "win32/host_view.h"

namespace vosk::vss {
namespace {

constexpr std::wstring_view kDiskPrefix = L"\\\\.\\physicaldrive";

std::wstring MachineName() {
  char name[256] = {};
  // At most 255 bytes go into the zeroed 256-byte buffer, so a truncated name stays terminated. A
  // failing call answers localhost.
  if (::gethostname(name, sizeof name - 1) != 0) return L"localhost";
  return FromUtf8(name);
}

// 100-nanosecond intervals since 1601, from seconds since 1970.
VSS_TIMESTAMP FileTimeOf(std::int64_t seconds) {
  // One second is ten million 100-ns intervals, so 60 seconds after 1970 gives
  // kUnixEpochAsFileTime + 600,000,000.
  return win32::kUnixEpochAsFileTime + seconds * 10000000;
}

}  // namespace

std::optional<std::uint32_t> DiskNumberOf(const std::string& path) {
  const std::wstring wide = FromUtf8(path);
  // Any other prefix is rejected, and so is the bare prefix with no digits after it.
  if (!wide.starts_with(kDiskPrefix) || wide.size() == kDiskPrefix.size()) return std::nullopt;
  std::uint32_t number = 0;
  for (const wchar_t c : wide.substr(kDiskPrefix.size())) {
    // One non-digit rejects the whole path: "\\.\physicaldrive12" gives 12, while
    // "\\.\physicaldrive1a" gives nothing.
    if (c < L'0' || c > L'9') return std::nullopt;
    number = number * 10 + static_cast<std::uint32_t>(c - L'0');
  }
  return number;
}

namespace {

SnapshotRecord Record(const ShadowCopy& copy, LONG set_count, const std::wstring& machine) {
  SnapshotRecord record;
  record.id = copy.id;
  record.set_id = copy.set_id;
  record.set_count = set_count;
  // The shadow device is numbered one past the snapshot disk's number, so disk 3 gives
  // HarddiskVolumeShadowCopy4. A snapshot disk that is no physicaldrive path, including the empty
  // one of a system copy, gives 0.
  const auto disk = DiskNumberOf(copy.snapshot_disk);
  record.device_object = L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolumeShadowCopy" +
                         std::to_wstring(disk ? *disk + 1 : 0);
  record.original_volume = FromUtf8(copy.original_volume);
  // Both machine fields take the same local host name.
  record.originating_machine = record.service_machine = machine;
  record.exposed_name = FromUtf8(copy.exposed_name);
  record.exposed_path = FromUtf8(copy.exposed_path);
  record.provider_id = copy.provider_id;
  record.attributes = static_cast<LONG>(copy.attributes);
  record.created = FileTimeOf(copy.created);
  // Every record reports the created state.
  record.state = VSS_SS_CREATED;
  return record;
}

}  // namespace

SnapshotRecord RecordOf(const ShadowCopy& copy, const std::vector<ShadowCopy>& all) {
  // The copy counts itself when it is in `all`, so each copy of a three-copy set gets 3.
  const auto set_count = std::count_if(all.begin(), all.end(), [&](const ShadowCopy& c) {
    return IsEqualGUID(c.set_id, copy.set_id);
  });
  return Record(copy, static_cast<LONG>(set_count), MachineName());
}

namespace {

class CatalogueRecords final : public SnapshotRecords {
 public:
  explicit CatalogueRecords(CatalogueCopies copies)
      : copies_(std::move(copies)), machine_(MachineName()) {
    // Counting through a map first costs one pass over the copies. The alternative would rescan
    // every copy for each one. set_counts_ then holds each copy's count at the copy's own index.
    std::map<VSS_ID, LONG, GuidLess> set_counts;
    for (const ShadowCopy& copy : *copies_) ++set_counts[copy.set_id];
    set_counts_.reserve(copies_->size());
    for (const ShadowCopy& copy : *copies_) set_counts_.push_back(set_counts[copy.set_id]);
  }

  std::size_t size() const override { return copies_->size(); }
  // The record is rebuilt on every call. index must be below size().
  SnapshotRecord At(std::size_t index) const override {
    return Record((*copies_)[index], set_counts_[index], machine_);
  }

 private:
  const CatalogueCopies copies_;
  const std::wstring machine_;
  std::vector<LONG> set_counts_;  // of each copy's set, in the copies' order
};

}  // namespace

std::shared_ptr<const SnapshotRecords> RecordsOf(CatalogueCopies copies) {
  return std::make_shared<CatalogueRecords>(std::move(copies));
}

HRESULT ReadShadowCopies(CatalogueCopies& copies) {
  try {
    // On a CatalogueError the assignment never happens, so copies keeps its earlier value. Any
    // other exception leaves this function.
    copies = ReadCatalogue();
    return S_OK;
  } catch (const CatalogueError& error) {
    ReportUnusableState("VSS", error);
    return VSS_E_UNEXPECTED;
  }
}

std::optional<ShadowCopy> FindShadowCopy(const std::vector<ShadowCopy>& copies, const VSS_ID& id) {
  const auto found = std::find_if(copies.begin(), copies.end(),
                                  [&](const ShadowCopy& c) { return IsEqualGUID(c.id, id); });
  if (found == copies.end()) return std::nullopt;
  return *found;
}

HRESULT FindVolume(LPCWSTR text, NamedVolume& volume) {
  // Null text and text that does not parse both give E_INVALIDARG before the host is read.
  if (text == nullptr) return E_INVALIDARG;
  win32::WindowsPath path;
  if (win32::ParseWindowsPath(text, path) != ERROR_SUCCESS) return E_INVALIDARG;
  try {
    const win32::HostView host = win32::HostView::Now();
    win32::Location location;
    if (host.Resolve(path, location) != ERROR_SUCCESS || !location.exists ||
        !location.mount_point) {
      return VSS_E_OBJECT_NOT_FOUND;
    }
    volume.name = location.volume->name;
    // The path is built in the form DiskNumberOf parses back: disk 2 gives \\.\physicaldrive2.
    volume.disk_path = ToUtf8(kDiskPrefix) + std::to_string(location.volume->disk.number);
    return S_OK;
  } catch (const std::exception& error) {
    ReportUnusableState("VSS", error);
    return VSS_E_UNEXPECTED;
  }
}

HRESULT CheckExposureTarget(const std::wstring& target) {
  const win32::HostView host = win32::HostView::Now();
  if (const auto letter = win32::DriveLetterOf(target)) {
    // A drive-letter target passes only when no volume holds that letter. Any other target is
    // resolved as a folder path.
    return host.state().drive_letters.contains(*letter) ? E_INVALIDARG : S_OK;
  }
  win32::WindowsPath path;
  win32::Location location;
  if (win32::ParseWindowsPath(target, path) != ERROR_SUCCESS) return E_INVALIDARG;
  if (host.Resolve(path, location) != ERROR_SUCCESS || !location.exists) {
    return E_INVALIDARG;
  }
  // The error_code overloads do not throw. On error they yield false, so an unreadable folder is
  // refused as not a directory, or as not empty.
  std::error_code error;
  // A mount point, a folder on a volume that is not fixed, a non-directory or a non-empty
  // directory is refused.
  if (location.mount_point || location.volume->type != win32::DriveType::kFixed ||
      !std::filesystem::is_directory(location.host_path, error) ||
      !std::filesystem::is_empty(location.host_path, error)) {
    return E_INVALIDARG;
  }
  return S_OK;
}

}  // namespace vosk::vss
