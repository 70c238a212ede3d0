// Drives, volumes and mount points over the host model.
#include <cwchar>
#include <optional>
#include <string>

#include "base/unusable_state.h"
#include "vosk_platform.h"
#include "win32/buffer_copy.h"
#include "win32/host_view.h"

using vosk::win32::CopyWithZero;
using vosk::win32::Fail;
using vosk::win32::HostView;
using vosk::win32::Location;
using vosk::win32::Volume;
using vosk::win32::WindowsPath;

namespace {

// The host as it is now, or nothing after setting the last error: a
// damaged host state reads as a device that is not ready.
std::optional<HostView> LookAtHost() {
  try {
    return HostView::Now();
  } catch (const std::exception& error) {
    vosk::ReportUnusableState("host", error);
    SetLastError(ERROR_NOT_READY);
    return std::nullopt;
  }
}

UINT DriveTypeCode(vosk::win32::DriveType type) {
  switch (type) {
    case vosk::win32::DriveType::kRemovable:
      return DRIVE_REMOVABLE;
    case vosk::win32::DriveType::kCdRom:
      return DRIVE_CDROM;
    case vosk::win32::DriveType::kRemote:
      return DRIVE_REMOTE;
    case vosk::win32::DriveType::kFixed:
      break;
  }
  return DRIVE_FIXED;
}

// The volume whose root `text` names ("C:\", "C:", a folder mount point or
// a unique volume name), or nullptr.
const Volume* VolumeAtRoot(const HostView& host, std::wstring_view text) {
  WindowsPath path;
  if (vosk::win32::ParseWindowsPath(text, path) != ERROR_SUCCESS) return nullptr;
  Location location;
  if (host.Resolve(path, location) != ERROR_SUCCESS || !location.mount_point) return nullptr;
  return location.volume;
}

}  // namespace

DWORD GetLogicalDrives() {
  const auto host = LookAtHost();
  if (!host) return 0;
  DWORD mask = 0;
  for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) {
    if (host->VolumeAtDrive(letter) != nullptr) mask |= 1u << (letter - L'A');
  }
  SetLastError(ERROR_SUCCESS);
  return mask;
}

UINT GetDriveTypeW(LPCWSTR root) {
  if (root == nullptr) return DRIVE_NO_ROOT_DIR;  // no current directory here
  const auto host = LookAtHost();
  if (!host) return DRIVE_UNKNOWN;
  const Volume* volume = VolumeAtRoot(*host, root);
  return volume ? DriveTypeCode(volume->type) : DRIVE_NO_ROOT_DIR;
}

BOOL GetVolumePathNameW(LPCWSTR file_name, LPWSTR volume_path, DWORD capacity) {
  if (file_name == nullptr || volume_path == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  WindowsPath path;
  if (const DWORD error = vosk::win32::ParseWindowsPath(file_name, path); error != ERROR_SUCCESS) {
    return Fail(error, FALSE);
  }
  const auto host = LookAtHost();
  if (!host) return FALSE;
  // The deepest mount point on the way: the names that exist are walked,
  // the rest of the path does not matter.
  while (true) {
    Location location;
    const DWORD error = host->Resolve(path, location);
    if (error == ERROR_SUCCESS && location.exists) {
      if (!CopyWithZero(location.root, volume_path, capacity)) {
        return Fail(ERROR_FILENAME_EXCED_RANGE, FALSE);
      }
      return TRUE;
    }
    if (error == ERROR_ACCESS_DENIED) return Fail(error, FALSE);
    // Only a drive that does not exist leaves nothing on the way.
    if (path.names.empty()) return Fail(ERROR_FILE_NOT_FOUND, FALSE);
    path.names.pop_back();
  }
}

BOOL GetVolumeNameForVolumeMountPointW(LPCWSTR mount_point, LPWSTR volume_name, DWORD capacity) {
  if (mount_point == nullptr || volume_name == nullptr) {
    return Fail(ERROR_INVALID_PARAMETER, FALSE);
  }
  const std::wstring_view text = mount_point;
  if (text.empty() || text.back() != L'\\') return Fail(ERROR_INVALID_NAME, FALSE);
  WindowsPath path;
  if (const DWORD error = vosk::win32::ParseWindowsPath(text, path); error != ERROR_SUCCESS) {
    return Fail(error, FALSE);
  }
  const auto host = LookAtHost();
  if (!host) return FALSE;
  // A drive that does not exist is a mount point that is not there.
  if (path.drive != 0 && host->VolumeAtDrive(path.drive) == nullptr) {
    return Fail(ERROR_FILE_NOT_FOUND, FALSE);
  }
  Location location;
  if (const DWORD error = host->Resolve(path, location); error != ERROR_SUCCESS) {
    return Fail(error, FALSE);
  }
  if (!location.exists) return Fail(ERROR_FILE_NOT_FOUND, FALSE);
  if (!location.mount_point) return Fail(ERROR_NOT_A_REPARSE_POINT, FALSE);
  if (!CopyWithZero(location.volume->name, volume_name, capacity)) {
    return Fail(ERROR_FILENAME_EXCED_RANGE, FALSE);
  }
  return TRUE;
}

BOOL GetVolumePathNamesForVolumeNameW(LPCWSTR volume_name, LPWSTR names, DWORD capacity,
                                      LPDWORD needed) {
  if (volume_name == nullptr || needed == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  WindowsPath path;
  if (vosk::win32::ParseWindowsPath(volume_name, path) != ERROR_SUCCESS || path.drive != 0 ||
      !path.names.empty() || std::wstring_view(volume_name).back() != L'\\') {
    return Fail(ERROR_INVALID_NAME, FALSE);
  }
  const auto host = LookAtHost();
  if (!host) return FALSE;
  const Volume* volume = host->FindVolume(path.volume);
  if (volume == nullptr) return Fail(ERROR_FILE_NOT_FOUND, FALSE);
  std::wstring list;
  for (const std::wstring& point : host->MountPoints(*volume)) {
    list += point;
    list += L'\0';
  }
  // The list ends with an empty text: a volume without mount points
  // answers a lone zero.
  *needed = static_cast<DWORD>(list.size() + 1);
  if (names == nullptr || capacity < *needed) return Fail(ERROR_MORE_DATA, FALSE);
  list.copy(names, list.size());
  names[list.size()] = L'\0';
  return TRUE;
}

DWORD QueryDosDeviceW(LPCWSTR device_name, LPWSTR target, DWORD capacity) {
  if (device_name == nullptr || target == nullptr) return Fail(ERROR_INVALID_PARAMETER, 0u);
  const std::wstring_view name = device_name;
  if (name.size() != 2 || name[1] != L':') return Fail(ERROR_FILE_NOT_FOUND, 0u);
  const auto host = LookAtHost();
  if (!host) return 0;
  const Volume* volume = host->VolumeAtDrive(name[0]);
  if (volume == nullptr) return Fail(ERROR_FILE_NOT_FOUND, 0u);
  // One device text, then the empty text that ends the list.
  const std::wstring device =
      L"\\Device\\HarddiskVolume" + std::to_wstring(volume->disk.number + 1);
  if (capacity < device.size() + 2) return Fail(ERROR_INSUFFICIENT_BUFFER, 0u);
  device.copy(target, device.size());
  target[device.size()] = target[device.size() + 1] = L'\0';
  return static_cast<DWORD>(device.size() + 2);
}
