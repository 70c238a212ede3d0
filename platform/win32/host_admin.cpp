/*
 * Administers the host model. Each operation checks its arguments against the current state,
 * through HostView::Now or inside a ChangeHostState callback that runs under the exclusive host
 * lock. Every problem ends in Refuse, which throws HostAdminError. Folder mounts also change the
 * host filesystem: the empty folder is replaced by a symbolic link to the volume's data directory,
 * and unmounting puts an empty folder back.
 */
#include "win32/host_admin.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/utf16.h"
#include "win32/host_view.h"

namespace vosk::win32 {
namespace {

// A throw from inside a ChangeHostState callback stops the store, which follows only a returning
// callback, so the saved state stays as it was.
[[noreturn]] void Refuse(const std::wstring& why) { throw HostAdminError(ToUtf8(why)); }

void MountAtDrive(const Volume& volume, wchar_t letter) {
  ChangeHostState([&](HostState& state) {
    // Checked inside the locked change, so two concurrent mounts cannot both take the letter.
    if (state.drive_letters.contains(letter)) {
      Refuse(std::wstring{letter} + L": is already in use");
    }
    // A volume may hold only one drive letter. Names are compared with SameName, so a different
    // spelling of the same volume is caught.
    for (const auto& [used, name] : state.drive_letters) {
      if (SameName(name, volume.name)) {
        Refuse(volume.name + L" already has the drive letter " + std::wstring{used} + L":");
      }
    }
    state.drive_letters[letter] = volume.name;
    return true;
  });
}

void MountAtFolder(const HostView& host, const Volume& volume, const std::wstring& folder_text) {
  WindowsPath path;
  Location location;
  // Empty names mean a drive root such as "C:\", which cannot be mounted on.
  if (ParseWindowsPath(folder_text, path) != ERROR_SUCCESS || path.names.empty() ||
      host.Resolve(path, location) != ERROR_SUCCESS || !location.exists) {
    Refuse(folder_text + L" is not an existing folder on a mounted volume");
  }
  if (location.mount_point) Refuse(folder_text + L" is already a mount point");
  if (location.volume == &volume) Refuse(L"a volume cannot be mounted inside itself");
  struct stat status {};
  // lstat rather than stat, so a link, for example an existing mount, is not taken for a folder.
  if (::lstat(location.host_path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    Refuse(folder_text + L" is not a folder");
  }
  if (!std::filesystem::is_empty(location.host_path)) Refuse(folder_text + L" is not empty");
  ChangeHostState([&](HostState& state) {
    // The folder is removed, then replaced by the link. If either step fails, an empty folder is
    // made again. errno is saved before that mkdir can change it.
    if (::rmdir(location.host_path.c_str()) != 0 ||
        ::symlink(volume.disk.data_directory.c_str(), location.host_path.c_str()) != 0) {
      const std::string error = std::strerror(errno);
      ::mkdir(location.host_path.c_str(), 0755);
      Refuse(L"cannot make " + FromUtf8(location.host_path.string()) + L" a link: " +
             FromUtf8(error));
    }
    // Records the volume holding the folder, the folder's path within that volume joined with
    // backslashes, and the mounted volume.
    state.folder_mounts.push_back({location.volume->name, JoinNames(location.names), volume.name});
    return true;
  });
}

}  // namespace

void MountVolume(const std::wstring& volume_name, const std::wstring& mount_point) {
  const HostView host = HostView::Now();
  const Volume* volume = host.FindVolume(volume_name);
  if (volume == nullptr) Refuse(volume_name + L" is not a volume of this host");
  // "X:" and "X:\" go to the drive-letter path, and anything else is treated as a folder.
  if (const auto letter = DriveLetterOf(mount_point)) {
    MountAtDrive(*volume, *letter);
  } else {
    MountAtFolder(host, *volume, mount_point);
  }
}

void UnmountVolume(const std::wstring& mount_point) {
  if (const auto letter = DriveLetterOf(mount_point)) {
    ChangeHostState([&](HostState& state) {
      if (state.drive_letters.erase(*letter) == 0) {
        Refuse(std::wstring{*letter} + L": is not a mount point");
      }
      return true;
    });
    return;
  }
  const HostView host = HostView::Now();
  WindowsPath path;
  Location location;
  if (ParseWindowsPath(mount_point, path) != ERROR_SUCCESS || path.names.empty()) {
    Refuse(mount_point + L" is not a drive letter or a folder");
  }
  // The folder itself, on the volume that holds it: its parent resolved,
  // then the mount's own name.
  const std::wstring last = path.names.back();
  // E.g. C:\a\b resolves C:\a and keeps "b" as last. C:\b resolves the root, with empty names.
  path.names.pop_back();
  if (host.Resolve(path, location) != ERROR_SUCCESS || !location.exists) {
    Refuse(mount_point + L" is not a mount point");
  }
  ChangeHostState([&](HostState& state) {
    const auto mount = std::find_if(
        state.folder_mounts.begin(), state.folder_mounts.end(), [&](const FolderMount& candidate) {
          // For C:\a\b this gives "a\b". For C:\b the folder is empty, so just "b" is matched.
          const std::wstring folder = JoinNames(location.names);
          return SameName(candidate.host_volume, location.volume->name) &&
                 SameName(candidate.folder, folder.empty() ? last : folder + L"\\" + last);
        });
    if (mount == state.folder_mounts.end()) Refuse(mount_point + L" is not a mount point");
    // The link is named with the stored folder's spelling, its text after the last backslash.
    const std::wstring folder_name = mount->folder.substr(mount->folder.find_last_of(L'\\') + 1);
    const std::filesystem::path link = location.host_path / ToUtf8(folder_name);
    struct stat status {};
    // Only a link is unlinked. mkdir then restores the empty folder.
    if (::lstat(link.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) ::unlink(link.c_str());
    ::mkdir(link.c_str(), 0755);
    state.folder_mounts.erase(mount);
    return true;
  });
}

void SetDriveType(const std::wstring& volume_name, DriveType type) {
  const HostView host = HostView::Now();
  const Volume* volume = host.FindVolume(volume_name);
  if (volume == nullptr) Refuse(volume_name + L" is not a volume of this host");
  ChangeHostState([&](HostState& state) {
    // kFixed is the default, so it is stored as the absence of an entry.
    if (type == DriveType::kFixed) {
      state.drive_types.erase(volume->name);
    } else {
      state.drive_types[volume->name] = type;
    }
    return true;
  });
}

void SetVolumeReadOnly(const std::wstring& volume_name, bool read_only) {
  ChangeHostState([&](HostState& state) {
    // Every spelling of the name is erased before the given one is inserted, so at most one entry
    // per volume remains.
    std::erase_if(state.read_only_volumes,
                  [&](const std::wstring& name) { return SameName(name, volume_name); });
    if (read_only) state.read_only_volumes.insert(volume_name);
    return true;
  });
}

void AddShadowVolume(const std::wstring& volume, const std::filesystem::path& folder) {
  if (HostView::Now().FindVolume(volume) != nullptr) {
    Refuse(L"the volume " + volume + L" exists already");
  }
  ChangeHostState([&](HostState& state) {
    state.shadow_volumes[volume] = folder.string();
    return true;
  });
}

void RemoveShadowVolume(const std::wstring& volume) {
  ChangeHostState([&](HostState& state) {
    // Returns false when nothing matched, so the state is not rewritten and no error is thrown.
    return std::erase_if(state.shadow_volumes,
                         [&](const auto& entry) { return SameName(entry.first, volume); }) > 0;
  });
}

void SetWindowsVersion(const WindowsVersion& version) {
  ChangeHostState([&](HostState& state) {
    state.version = version;
    return true;
  });
}

void SetEnvironmentVariable(const std::wstring& name, const std::wstring& value) {
  // An empty name, or one containing '=' or '%', is refused.
  if (name.empty() || name.find(L'=') != std::wstring::npos ||
      name.find(L'%') != std::wstring::npos) {
    Refuse(L"\"" + name + L"\" is not a variable name");
  }
  ChangeHostState([&](HostState& state) {
    // Case-variant names are removed first. An empty value then leaves the variable removed.
    std::erase_if(state.environment,
                  [&](const auto& entry) { return SameName(entry.first, name); });
    if (!value.empty()) state.environment[name] = value;
    return true;
  });
}

}  // namespace vosk::win32
