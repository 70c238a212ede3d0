// What the host keeps about its volumes besides the disks themselves: drive
// letters and folder mount points, drive types, read-only volumes, the
// Windows version it
// reports and the environment that expansion sees. Stored as "host.json"
// under the state root and shared by every process: each change takes the
// file lock, rereads the file and replaces it atomically; a damaged file is
// reported, naming it, and never rewritten. Thread-safe.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "vosk_platform.h"

namespace vosk::win32 {

enum class DriveType { kFixed, kRemovable, kCdRom, kRemote };

// A volume mounted at a folder of another volume: `folder` is the folder's
// path inside `host_volume`, its names separated by backslashes.
struct FolderMount {
  std::wstring host_volume;
  std::wstring folder;
  std::wstring volume;
};

struct WindowsVersion {
  DWORD major = 6;
  DWORD minor = 1;
  DWORD build = 7601;
  std::wstring service_pack = L"Service Pack 1";
};

struct HostState {
  std::map<wchar_t, std::wstring> drive_letters;  // 'C' -> unique volume name
  std::vector<FolderMount> folder_mounts;
  std::map<std::wstring, DriveType> drive_types;  // volumes not listed are fixed
  std::set<std::wstring> read_only_volumes;       // a shadow copy's, while exposed
  // The volumes of software shadow copies, which no disk carries: each
  // unique volume name with the host folder that holds its files.
  std::map<std::wstring, std::string> shadow_volumes;
  WindowsVersion version;
  // Names keep the case they were set with and are looked up ignoring it.
  std::map<std::wstring, std::wstring> environment = {{L"SystemDrive", L"C:"},
                                                      {L"SystemRoot", L"C:\\Windows"}};
};

class HostStateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The state as it is now. Throws HostStateError for a damaged file.
HostState ReadHostState();

// The file's form: JSON text. Parsing throws HostStateError saying what is
// wrong with the text.
HostState ParseHostState(std::string_view text);
std::string FormatHostState(const HostState& state);

// Runs `change` on the current state and stores the result when it answers
// true, all under the file lock. Throws HostStateError for a damaged file,
// std::system_error when it cannot be written, and what `change` throws
// (nothing is stored then).
void ChangeHostState(const std::function<bool(HostState&)>& change);

std::wstring DriveTypeName(DriveType type);
bool DriveTypeFromName(std::wstring_view name, DriveType& type);

}  // namespace vosk::win32
