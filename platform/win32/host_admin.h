// Changing the host: drive letters and folder mount points, drive types,
// the reported Windows version and the environment. What an administrator
// does with the disk management tools; used by vosk-host and the tests.
// Each throws HostAdminError saying what is wrong, and changes nothing then.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "win32/host_state.h"

namespace vosk::win32 {

class HostAdminError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Mounts the present volume `volume` (its unique name) at a free drive
// letter ("X:" or "X:\") or at an existing empty folder of a mounted volume.
// The folder is also made a symbolic link to the volume's data directory,
// so that the host's own tools show what Windows paths show.
void MountVolume(const std::wstring& volume, const std::wstring& mount_point);

// Removes a drive letter or folder mount point; a folder becomes an empty
// folder again.
void UnmountVolume(const std::wstring& mount_point);

void SetDriveType(const std::wstring& volume, DriveType type);

// A read-only volume's files can be read, not written or created.
void SetVolumeReadOnly(const std::wstring& volume, bool read_only);
void SetWindowsVersion(const WindowsVersion& version);

// Shows the files under `folder` as the read-only volume `volume` (a unique
// volume name no other volume has), as a software shadow copy's volume is
// shown; and takes such a volume away again (unmounted first).
void AddShadowVolume(const std::wstring& volume, const std::filesystem::path& folder);
void RemoveShadowVolume(const std::wstring& volume);

// Sets a variable (names ignore case); an empty value removes it.
void SetEnvironmentVariable(const std::wstring& name, const std::wstring& value);

}  // namespace vosk::win32
