/*
 * Builds a HostView from the host state and the disks present now, then answers every lookup from
 * that snapshot. Now reads the state once, gives each disk identity one volume and appends the
 * shadow copies' volumes; later lookups read only these copies, so they agree with one another
 * even if the file changes meanwhile. Resolve walks a path name by name through data directories
 * with FindEntry, and at a symbolic link asks FolderMountAt whether the state records a folder
 * mount there before moving onto the mounted volume. MountPoints works the other way, building a
 * volume's paths from drive letters and folder mounts.
 */
#include "win32/host_view.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "base/utf16.h"

namespace vosk::win32 {
namespace {

// Folder mounts nest at most this deep; deeper (or circular) ones are not
// reached, which keeps a mount inside its own volume from looping.
constexpr int kMaxMountDepth = 8;

// The entry of `directory` that `name` means: the exact one, else the first
// that differs only in case.
std::optional<std::string> FindEntry(const std::filesystem::path& directory,
                                     const std::wstring& name) {
  // An entry spelled exactly as asked wins over one differing only in case; lstat, not stat, so a
  // link counts as itself and not as its target.
  const std::string exact = ToUtf8(name);
  struct stat status {};
  if (::lstat((directory / exact).c_str(), &status) == 0) return exact;
  std::error_code error;
  // Otherwise the first case-insensitive match in directory order is taken; a directory that
  // cannot be opened gives no match instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    const std::string candidate = entry.path().filename().string();
    if (SameName(FromUtf8(candidate), name)) return candidate;
  }
  return std::nullopt;
}

}  // namespace

// Example: {"mnt", "data"} gives L"mnt\\data"; no names give an empty string.
std::wstring JoinNames(const std::vector<std::string>& names) {
  std::wstring joined;
  for (const std::string& name : names) {
    if (!joined.empty()) joined += L'\\';
    joined += FromUtf8(name);
  }
  return joined;
}

HostView HostView::Now() {
  HostView view;
  view.state_ = ReadHostState();
  for (HostDisk& disk : HostDisks()) {
    // A LUN seen over several paths is several disks with one identity;
    // its volume is the first one's.
    if (std::any_of(view.volumes_.begin(), view.volumes_.end(),
                    [&](const Volume& known) { return known.disk.wwn == disk.wwn; })) {
      continue;
    }
    Volume volume;
    volume.name = VolumeNameForDisk(disk.wwn);
    volume.disk = std::move(disk);
    if (const auto type = view.state_.drive_types.find(volume.name);
        type != view.state_.drive_types.end()) {
      volume.type = type->second;
    }
    volume.read_only = view.state_.read_only_volumes.contains(volume.name);
    view.volumes_.push_back(std::move(volume));
  }
  // Shadow copy volumes come after every disk's volume, are always read-only and keep the kFixed
  // default, since drive_types is not consulted for them.
  for (const auto& [name, folder] : view.state_.shadow_volumes) {
    Volume volume;
    volume.name = name;
    volume.disk = {kNoDisk, 0, folder};
    volume.read_only = true;
    view.volumes_.push_back(std::move(volume));
  }
  return view;
}

const Volume* HostView::FindVolume(std::wstring_view name) const {
  for (const Volume& volume : volumes_) {
    if (SameName(volume.name, name)) return &volume;
  }
  return nullptr;
}

// First match in volume order; the numbers of a LUN's later paths, whose disks Now dropped, give
// nullptr.
const Volume* HostView::FindVolumeOfDisk(std::uint32_t disk_number) const {
  for (const Volume& volume : volumes_) {
    if (volume.disk.number == disk_number) return &volume;
  }
  return nullptr;
}

const Volume* HostView::VolumeAtDrive(wchar_t letter) const {
  // The letter is upper-cased before the lookup, so 'c' finds an entry kept under 'C'.
  const auto found = state_.drive_letters.find(UpperCase(letter));
  return found == state_.drive_letters.end() ? nullptr : FindVolume(found->second);
}

std::vector<std::wstring> HostView::MountPoints(const Volume& volume) const {
  std::vector<std::wstring> points;
  AddMountPoints(volume, 0, points);
  return points;
}

void HostView::AddMountPoints(const Volume& volume, int depth,
                              std::vector<std::wstring>& points) const {
  // The depth cap ends a cycle of folder mounts instead of recursing forever; points deeper than
  // that are left out.
  if (depth >= kMaxMountDepth) return;
  for (const auto& [letter, name] : state_.drive_letters) {
    if (SameName(name, volume.name)) points.push_back(std::wstring{letter, L':', L'\\'});
  }
  for (const FolderMount& mount : state_.folder_mounts) {
    if (!SameName(mount.volume, volume.name)) continue;
    const Volume* host = FindVolume(mount.host_volume);
    if (host == nullptr) continue;
    std::vector<std::wstring> host_points;
    // Each of the host volume's own points prefixes the folder: Y mounted at "mnt\data" of X,
    // which has drive C, yields "C:\mnt\data\". A host volume that is not present adds nothing.
    AddMountPoints(*host, depth + 1, host_points);
    for (const std::wstring& point : host_points) points.push_back(point + mount.folder + L"\\");
  }
}

const FolderMount* HostView::FolderMountAt(const Volume& volume,
                                           const std::vector<std::string>& names) const {
  // The names are on-disk ones; joined with backslashes they compare, ignoring case, with
  // FolderMount::folder.
  const std::wstring folder = JoinNames(names);
  for (const FolderMount& mount : state_.folder_mounts) {
    if (SameName(mount.host_volume, volume.name) && SameName(mount.folder, folder)) return &mount;
  }
  return nullptr;
}

DWORD HostView::Resolve(const WindowsPath& path, Location& location) const {
  location = Location{};
  location.volume = path.drive ? VolumeAtDrive(path.drive) : FindVolume(path.volume);
  if (location.volume == nullptr) return ERROR_PATH_NOT_FOUND;
  // The root is the drive root when a letter was given, else the volume's unique name.
  location.root = path.drive ? std::wstring{path.drive, L':', L'\\'} : location.volume->name;
  location.host_path = location.volume->disk.data_directory;
  location.exists = location.mount_point = true;
  int mounts_crossed = 0;
  for (std::size_t i = 0; i < path.names.size(); ++i) {
    const bool last = i + 1 == path.names.size();
    const auto entry = FindEntry(location.host_path, path.names[i]);
    // Only the last name may be missing; it is kept as given, in UTF-8, so a caller can create it.
    // A missing folder before it fails the whole path.
    if (!entry) {
      if (!last) return ERROR_PATH_NOT_FOUND;
      location.names.push_back(ToUtf8(path.names[i]));
      location.host_path /= location.names.back();
      location.exists = location.mount_point = false;
      return ERROR_SUCCESS;
    }
    location.names.push_back(*entry);
    const std::filesystem::path entry_path = location.host_path / *entry;
    struct stat status {};
    if (::lstat(entry_path.c_str(), &status) != 0) return ERROR_PATH_NOT_FOUND;
    // A link is followed only where the state records a folder mount of the current volume at
    // exactly the names walked so far; any other link is refused, and a mount whose volume is
    // absent, or more than kMaxMountDepth crossings, is not found.
    if (S_ISLNK(status.st_mode)) {
      const FolderMount* mount = FolderMountAt(*location.volume, location.names);
      const Volume* mounted = mount ? FindVolume(mount->volume) : nullptr;
      if (mount == nullptr) return ERROR_ACCESS_DENIED;
      if (mounted == nullptr || ++mounts_crossed > kMaxMountDepth) return ERROR_PATH_NOT_FOUND;
      // The root grows by the folder, "C:\" becoming "C:\mnt\data\", and names restart inside the
      // mounted volume so later mounts are matched relative to it.
      location.root += JoinNames(location.names) + L"\\";
      location.volume = mounted;
      location.names.clear();
      location.host_path = mounted->disk.data_directory;
      location.mount_point = true;
      continue;
    }
    location.mount_point = false;
    location.host_path = entry_path;
    if (!last && !S_ISDIR(status.st_mode)) return ERROR_PATH_NOT_FOUND;
  }
  return ERROR_SUCCESS;
}

}  // namespace vosk::win32
