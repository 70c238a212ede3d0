// One consistent look at the host: the volumes of the disks present now,
// with their mount points and drive types, and the resolution of Windows
// paths onto the volumes' data directories. A path never leaves the volume
// it names: ".." stops at the root (see windows_path.h), and a symbolic link
// inside a data directory is followed only where it is a folder mount point.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "win32/host_disks.h"
#include "win32/host_state.h"
#include "win32/windows_path.h"

namespace vosk::win32 {

struct Volume {
  std::wstring name;  // "\\?\Volume{GUID}\"
  HostDisk disk;
  DriveType type = DriveType::kFixed;
  bool read_only = false;
};

// Where a path leads.
struct Location {
  const Volume* volume = nullptr;   // the volume the path ends on
  std::wstring root;                // the mount point it was reached through
  std::vector<std::string> names;   // inside that volume, as the data directory has them
  std::filesystem::path host_path;  // the data directory joined with them
  bool exists = false;              // the last name exists (a root always does)
  bool mount_point = false;         // the path is the root of `volume`
};

class HostView {
 public:
  // Throws HostStateError for a damaged host state, and what the disk
  // source throws.
  static HostView Now();

  const std::vector<Volume>& volumes() const { return volumes_; }
  const HostState& state() const { return state_; }

  // The present volume with this unique name (any case), or nullptr.
  const Volume* FindVolume(std::wstring_view name) const;
  const Volume* FindVolumeOfDisk(std::uint32_t disk_number) const;
  // The present volume the letter is assigned to, or nullptr.
  const Volume* VolumeAtDrive(wchar_t letter) const;

  // The volume's mount points: its drive root first, then the folders it
  // is mounted at, each reached through the host volume's own mount points.
  std::vector<std::wstring> MountPoints(const Volume& volume) const;

  // ERROR_SUCCESS with the location (the last name may be missing: see
  // `exists`), ERROR_PATH_NOT_FOUND when the volume is not there or a
  // folder on the way is missing or not a folder, ERROR_ACCESS_DENIED for
  // a link that leads elsewhere.
  DWORD Resolve(const WindowsPath& path, Location& location) const;

  // The folder mount of `volume` at `names` (on-disk names), or nullptr.
  const FolderMount* FolderMountAt(const Volume& volume,
                                   const std::vector<std::string>& names) const;

 private:
  void AddMountPoints(const Volume& volume, int depth, std::vector<std::wstring>& points) const;

  std::vector<Volume> volumes_;
  HostState state_;
};

// Names as the data directory has them, joined as a Windows folder path
// ("a\\b").
std::wstring JoinNames(const std::vector<std::string>& names);

}  // namespace vosk::win32
