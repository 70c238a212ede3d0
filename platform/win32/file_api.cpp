// Files and directories over the host model: attributes, directory
// searches, creating and writing a file, creating folders.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "base/unusable_state.h"
#include "base/utf16.h"
#include "vosk_platform.h"
#include "win32/buffer_copy.h"
#include "win32/file_times.h"
#include "win32/handles.h"
#include "win32/host_view.h"

using vosk::win32::Fail;
using vosk::win32::HostView;
using vosk::win32::Location;
using vosk::win32::WindowsPath;

namespace {

// The location together with the host view it was resolved in, so later lookups such as the
// folder-mount test in ListDirectory use that same view.
struct Resolved {
  HostView host;
  Location location;
};

// Parses and resolves `text`; on failure sets the last error and answers
// nothing.
std::optional<Resolved> ResolvePath(LPCWSTR text) {
  // Every failure sets the last error and answers an empty optional, so callers return only their
  // own failure value.
  if (text == nullptr) return Fail(ERROR_INVALID_PARAMETER, std::optional<Resolved>());
  // The text without its terminating zero must be under MAX_PATH characters; for example, 259
  // characters pass and 260 fail.
  if (std::wstring_view(text).size() >= MAX_PATH) {
    return Fail(ERROR_FILENAME_EXCED_RANGE, std::optional<Resolved>());
  }
  WindowsPath path;
  if (const DWORD error = vosk::win32::ParseWindowsPath(text, path); error != ERROR_SUCCESS) {
    return Fail(error, std::optional<Resolved>());
  }
  try {
    // HostView::Now or Resolve throwing is reported as an unusable host state, and the call fails
    // with ERROR_NOT_READY.
    Resolved resolved{HostView::Now(), {}};
    if (const DWORD error = resolved.host.Resolve(path, resolved.location);
        error != ERROR_SUCCESS) {
      return Fail(error, std::optional<Resolved>());
    }
    return resolved;
  } catch (const std::exception& error) {
    vosk::ReportUnusableState("host", error);
    return Fail(ERROR_NOT_READY, std::optional<Resolved>());
  }
}

// Maps the errno of open, unlink or mkdir; any errno not listed becomes ERROR_ACCESS_DENIED.
DWORD Win32ErrorOf(int error) {
  switch (error) {
    case ENOENT:
      return ERROR_PATH_NOT_FOUND;
    case ENOSPC:
      return ERROR_DISK_FULL;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    default:
      return ERROR_ACCESS_DENIED;
  }
}

// What Windows would show of an entry: a link of the data directory is a
// folder mount point (a directory with a reparse point) or, leading
// elsewhere, a reparse point the host does not follow.
DWORD AttributesOf(const struct stat& status, const std::string& name, bool folder_mount) {
  DWORD attributes = 0;
  if (S_ISLNK(status.st_mode)) {
    attributes = FILE_ATTRIBUTE_REPARSE_POINT | (folder_mount ? FILE_ATTRIBUTE_DIRECTORY : 0);
  } else if (S_ISDIR(status.st_mode)) {
    attributes = FILE_ATTRIBUTE_DIRECTORY;
  } else {
    attributes = FILE_ATTRIBUTE_ARCHIVE;
  }
  // Read-only follows only the owner's write bit, and links never get it.
  if (!S_ISLNK(status.st_mode) && (status.st_mode & S_IWUSR) == 0) {
    attributes |= FILE_ATTRIBUTE_READONLY;
  }
  // The host's convention for a hidden file: a name that starts with a dot.
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") {
    attributes |= FILE_ATTRIBUTE_HIDDEN;
  }
  return attributes;
}

bool IsFolderMountRoot(const Location& location) {
  // A drive root is three characters with a colon second, as in C:\; such a root, or one SameName
  // finds equal to its volume's name, is not reported as a folder mount.
  const bool drive_root = location.root.size() == 3 && location.root[1] == L':';
  return location.mount_point && !drive_root &&
         !vosk::win32::SameName(location.root, location.volume->name);
}

// The size is filled only for regular files, so directories and links show zero. The name is
// copied without a zero because data starts zeroed and ListDirectory drops names of MAX_PATH
// characters or more.
WIN32_FIND_DATAW FindData(const std::wstring& name, const struct stat& status, DWORD attributes) {
  WIN32_FIND_DATAW data{};
  data.dwFileAttributes = attributes;
  data.ftCreationTime = vosk::win32::ToFileTime(status.st_ctim);
  data.ftLastAccessTime = vosk::win32::ToFileTime(status.st_atim);
  data.ftLastWriteTime = vosk::win32::ToFileTime(status.st_mtim);
  if (S_ISREG(status.st_mode)) {
    const auto size = static_cast<std::uint64_t>(status.st_size);
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size);
  }
  name.copy(data.cFileName, name.size());
  return data;
}

// Matches a name against a pattern of * and ?, ignoring case.
bool Matches(std::wstring_view pattern, std::wstring_view name) {
  // A * tries every split of the rest of the name, from taking nothing to taking all of it; for
  // example, "*.txt" against "A.TXT" fails with nothing skipped, then matches after skipping one
  // character.
  if (pattern.empty()) return name.empty();
  if (pattern[0] == L'*') {
    for (std::size_t skip = 0; skip <= name.size(); ++skip) {
      if (Matches(pattern.substr(1), name.substr(skip))) return true;
    }
    return false;
  }
  // A ? takes exactly one character, so it never matches an empty rest.
  if (name.empty()) return false;
  if (pattern[0] != L'?' && vosk::win32::UpperCase(pattern[0]) != vosk::win32::UpperCase(name[0])) {
    return false;
  }
  return Matches(pattern.substr(1), name.substr(1));
}

bool IsAllowedPattern(std::wstring_view pattern) {
  // Wildcards become a letter so the name rules apply to the rest of the pattern; . and .. pass as
  // they are.
  std::wstring name(pattern);
  std::replace(name.begin(), name.end(), L'*', L'a');
  std::replace(name.begin(), name.end(), L'?', L'a');
  return vosk::win32::IsAllowedName(name) || pattern == L"." || pattern == L"..";
}

std::vector<WIN32_FIND_DATAW> ListDirectory(const HostView& host, const Location& directory,
                                            std::wstring_view pattern) {
  // Entries come as . and .. first, then the other names in case-blind order; a name enters only
  // if it matches the pattern and is under MAX_PATH characters.
  std::vector<WIN32_FIND_DATAW> entries;
  const auto add = [&](const std::string& name, const struct stat& status, bool folder_mount) {
    const std::wstring wide = vosk::FromUtf8(name);
    if (wide.size() >= MAX_PATH || !Matches(pattern, wide)) return;
    entries.push_back(FindData(wide, status, AttributesOf(status, name, folder_mount)));
  };
  struct stat status {};
  // A volume's root has no "." and ".." entries, as on Windows.
  if (!directory.mount_point && ::stat(directory.host_path.c_str(), &status) == 0) {
    add(".", status, false);
    add("..", status, false);
  }
  std::vector<std::string> names;
  std::error_code error;
  // With the error_code overload, a directory that cannot be opened yields no names instead of
  // throwing.
  for (const auto& entry : std::filesystem::directory_iterator(directory.host_path, error)) {
    names.push_back(entry.path().filename().string());
  }
  // Compares upper-cased wide characters so the order ignores case.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::wstring wa = vosk::FromUtf8(a), wb = vosk::FromUtf8(b);
    return std::lexicographical_compare(
        wa.begin(), wa.end(), wb.begin(), wb.end(), [](wchar_t x, wchar_t y) {
          return vosk::win32::UpperCase(x) < vosk::win32::UpperCase(y);
        });
  });
  for (const std::string& name : names) {
    // lstat describes a link itself, not its target; a name that vanished since the listing is
    // skipped.
    if (::lstat((directory.host_path / name).c_str(), &status) != 0) continue;
    std::vector<std::string> inside = directory.names;
    inside.push_back(name);
    // An entry is a folder mount when the host has one at the directory's names plus this name.
    add(name, status, host.FolderMountAt(*directory.volume, inside) != nullptr);
  }
  return entries;
}

}  // namespace

DWORD GetFileAttributesW(LPCWSTR file_name) {
  const auto resolved = ResolvePath(file_name);
  if (!resolved) return INVALID_FILE_ATTRIBUTES;
  const Location& location = resolved->location;
  if (!location.exists) return Fail(ERROR_FILE_NOT_FOUND, INVALID_FILE_ATTRIBUTES);
  struct stat status {};
  if (::stat(location.host_path.c_str(), &status) != 0) {
    return Fail(ERROR_FILE_NOT_FOUND, INVALID_FILE_ATTRIBUTES);
  }
  // A mount point shows as a directory whatever its host entry is, with the reparse attribute only
  // at a folder mount's root.
  if (location.mount_point) {
    return FILE_ATTRIBUTE_DIRECTORY |
           (IsFolderMountRoot(location) ? FILE_ATTRIBUTE_REPARSE_POINT : 0);
  }
  // stat followed any link, so here a link shows as what it leads to, unlike in a directory
  // listing.
  return AttributesOf(status, location.names.back(), false);
}

HANDLE FindFirstFileW(LPCWSTR file_name, LPWIN32_FIND_DATAW find_data) {
  if (file_name == nullptr || find_data == nullptr) {
    return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  }
  const std::wstring text = file_name;
  // The pattern is what follows the last backslash or slash; a name with no separator is refused.
  const std::size_t separator = text.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return Fail(ERROR_INVALID_NAME, INVALID_HANDLE_VALUE);
  const std::wstring pattern = text.substr(separator + 1);
  // A trailing separator leaves an empty pattern, which finds nothing.
  if (pattern.empty()) return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  if (!IsAllowedPattern(pattern)) return Fail(ERROR_INVALID_NAME, INVALID_HANDLE_VALUE);
  // The directory part keeps its trailing separator when it is resolved.
  const std::wstring directory_text = text.substr(0, separator + 1);
  const auto resolved = ResolvePath(directory_text.c_str());
  if (!resolved) return INVALID_HANDLE_VALUE;
  struct stat status {};
  if (!resolved->location.exists || ::stat(resolved->location.host_path.c_str(), &status) != 0 ||
      !S_ISDIR(status.st_mode)) {
    return Fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
  }
  auto search = std::make_shared<vosk::win32::DirectorySearch>();
  search->entries = ListDirectory(resolved->host, resolved->location, pattern);
  // A search with no matching entry gets no handle.
  if (search->entries.empty()) return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  *find_data = search->entries[0];
  // The first entry is answered now, so FindNextFileW starts from the second.
  search->next = 1;
  SetLastError(ERROR_SUCCESS);
  return vosk::win32::AddHandle(std::move(search));
}

BOOL FindNextFileW(HANDLE find_handle, LPWIN32_FIND_DATAW find_data) {
  if (find_data == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  const auto search = vosk::win32::FindHandle<vosk::win32::DirectorySearch>(find_handle);
  if (!search) return FALSE;
  // The lock lets threads share one search handle without two of them getting the same entry.
  std::lock_guard guard(search->mutex);
  // Once every entry has been handed out, each further call fails with ERROR_NO_MORE_FILES.
  if (search->next >= search->entries.size()) return Fail(ERROR_NO_MORE_FILES, FALSE);
  *find_data = search->entries[search->next++];
  return TRUE;
}

BOOL FindClose(HANDLE find_handle) {
  return vosk::win32::RemoveHandle<vosk::win32::DirectorySearch>(find_handle) ? TRUE : FALSE;
}

HANDLE CreateFileW(LPCWSTR file_name, DWORD access, DWORD /*share_mode*/,
                   LPSECURITY_ATTRIBUTES /*security*/, DWORD disposition, DWORD /*flags*/,
                   HANDLE /*template_file*/) {
  // O_NOFOLLOW makes open fail on a link at the last name instead of opening its target; O_CLOEXEC
  // keeps the descriptor out of child processes.
  int flags = O_CLOEXEC | O_NOFOLLOW;
  const bool reads = (access & GENERIC_READ) != 0, writes = (access & GENERIC_WRITE) != 0;
  // Access with neither flag opens read-only.
  flags |= reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
  // OPEN_ALWAYS, for example, adds only O_CREAT, so an existing file is opened as it is.
  switch (disposition) {
    case CREATE_NEW:
      flags |= O_CREAT | O_EXCL;
      break;
    case CREATE_ALWAYS:
      flags |= O_CREAT | O_TRUNC;
      break;
    case OPEN_EXISTING:
      break;
    case OPEN_ALWAYS:
      flags |= O_CREAT;
      break;
    case TRUNCATE_EXISTING:
      // Truncating needs write access.
      if (!writes) return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
      flags |= O_TRUNC;
      break;
    default:
      return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  }
  // The disposition is checked before the path, so a bad disposition fails with
  // ERROR_INVALID_PARAMETER whatever the path is.
  const auto resolved = ResolvePath(file_name);
  if (!resolved) return INVALID_HANDLE_VALUE;
  const Location& location = resolved->location;
  if (location.mount_point) return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
  // On a read-only volume, only OPEN_EXISTING without write access gets through.
  if (location.volume->read_only && (writes || disposition != OPEN_EXISTING)) {
    return Fail(ERROR_WRITE_PROTECT, INVALID_HANDLE_VALUE);
  }
  const bool existed = location.exists;
  // These checks use the resolved view; O_EXCL still refuses CREATE_NEW if the file appears before
  // open.
  if (!existed && (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING)) {
    return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  }
  if (existed && disposition == CREATE_NEW) return Fail(ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);
  struct stat status {};
  // A directory cannot be opened as a file here.
  if (existed && ::lstat(location.host_path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
  }
  auto file = std::make_shared<vosk::win32::OpenFile>();
  // New files get mode 0644; open ignores the mode when the file exists.
  file->fd = vosk::UniqueFd(::open(location.host_path.c_str(), flags, 0644));
  if (!file->fd) return Fail(Win32ErrorOf(errno), INVALID_HANDLE_VALUE);
  // CREATE_ALWAYS or OPEN_ALWAYS on an existing file succeeds with ERROR_ALREADY_EXISTS as the
  // last error; every other success clears it.
  const bool reports_existing =
      existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS);
  SetLastError(reports_existing ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return vosk::win32::AddHandle(std::move(file));
}

BOOL DeleteFileW(LPCWSTR file_name) {
  const auto resolved = ResolvePath(file_name);
  if (!resolved) return FALSE;
  const Location& location = resolved->location;
  if (!location.exists) return Fail(ERROR_FILE_NOT_FOUND, FALSE);
  if (location.mount_point) return Fail(ERROR_ACCESS_DENIED, FALSE);
  if (location.volume->read_only) return Fail(ERROR_WRITE_PROTECT, FALSE);
  struct stat status {};
  // lstat means a link, even one to a directory, is unlinked as a link.
  if (::lstat(location.host_path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    return Fail(ERROR_ACCESS_DENIED, FALSE);
  }
  if (::unlink(location.host_path.c_str()) != 0) return Fail(Win32ErrorOf(errno), FALSE);
  return TRUE;
}

BOOL WriteFile(HANDLE file_handle, LPCVOID buffer, DWORD length, LPDWORD written,
               LPOVERLAPPED overlapped) {
  // Only synchronous writes with a count to fill are taken; a null buffer is accepted only for a
  // zero length.
  if (overlapped != nullptr || written == nullptr || (buffer == nullptr && length > 0)) {
    return Fail(ERROR_INVALID_PARAMETER, FALSE);
  }
  *written = 0;
  const auto file = vosk::win32::FindHandle<vosk::win32::OpenFile>(file_handle);
  if (!file) return FALSE;
  const auto* bytes = static_cast<const char*>(buffer);
  // Loops over short writes until all of `length` is written, retrying on EINTR; for example, a
  // 10-byte write done as 6 then 4 ends at 10. A failure part way leaves *written at the bytes
  // already written.
  while (*written < length) {
    const ssize_t done = ::write(file->fd.get(), bytes + *written, length - *written);
    if (done < 0) {
      if (errno == EINTR) continue;
      // EBADF, as from a descriptor opened without write access, is reported as access denied.
      return Fail(errno == EBADF ? ERROR_ACCESS_DENIED
                  : errno == ENOSPC ? ERROR_DISK_FULL
                                    : ERROR_WRITE_FAULT,
                  FALSE);
    }
    *written += static_cast<DWORD>(done);
  }
  return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
  return vosk::win32::RemoveHandle<vosk::win32::OpenFile>(handle) ? TRUE : FALSE;
}

// Answers the error code and also sets it as the last error; ERROR_SUCCESS once every missing
// folder was made.
int SHCreateDirectoryExW(HWND /*window*/, LPCWSTR path_text, const SECURITY_ATTRIBUTES*) {
  if (path_text == nullptr) return Fail(ERROR_BAD_PATHNAME, ERROR_BAD_PATHNAME);
  WindowsPath path;
  if (const DWORD error = vosk::win32::ParseWindowsPath(path_text, path); error != ERROR_SUCCESS) {
    // A name the parser refuses and that has no colon is taken as relative, for example "a\b", and
    // answered ERROR_BAD_PATHNAME.
    const int code = error == ERROR_INVALID_NAME && std::wstring_view(path_text).find(L':') ==
                                                        std::wstring_view::npos
                         ? ERROR_BAD_PATHNAME  // a relative path
                         : static_cast<int>(error);
    return Fail(static_cast<DWORD>(code), code);
  }
  // Length is checked after parsing, so a relative path over MAX_PATH still answers
  // ERROR_BAD_PATHNAME.
  if (std::wstring_view(path_text).size() >= MAX_PATH) {
    return Fail(ERROR_FILENAME_EXCED_RANGE, ERROR_FILENAME_EXCED_RANGE);
  }
  std::optional<HostView> host;
  try {
    host = HostView::Now();
  } catch (const std::exception&) {
    return Fail(ERROR_NOT_READY, ERROR_NOT_READY);
  }
  WindowsPath prefix = path;
  // Walks prefixes from the root at depth 0 down to the whole path. For names {a, b} with only a
  // present: depths 0 and 1 exist and are passed over, and depth 2 is made with mkdir.
  for (std::size_t depth = 0; depth <= path.names.size(); ++depth) {
    prefix.names.assign(path.names.begin(), path.names.begin() + static_cast<long>(depth));
    Location location;
    if (const DWORD error = host->Resolve(prefix, location); error != ERROR_SUCCESS) {
      return Fail(error, static_cast<int>(error));
    }
    const bool last = depth == path.names.size();
    if (location.exists) {
      struct stat status {};
      const bool directory =
          ::stat(location.host_path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
      // Existing prefixes before the last are passed over even if they are files; mkdir below one
      // then fails with its errno mapped.
      if (!last) continue;
      // If the whole path already exists, a folder answers ERROR_ALREADY_EXISTS and anything else
      // ERROR_FILE_EXISTS.
      const int code = directory ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS;
      return Fail(static_cast<DWORD>(code), code);
    }
    // Folders made at earlier depths stay when a later depth fails.
    if (location.volume->read_only) return Fail(ERROR_WRITE_PROTECT, ERROR_WRITE_PROTECT);
    if (::mkdir(location.host_path.c_str(), 0755) != 0) {
      const auto code = static_cast<int>(Win32ErrorOf(errno));
      return Fail(static_cast<DWORD>(code), code);
    }
  }
  SetLastError(ERROR_SUCCESS);
  return ERROR_SUCCESS;
}

extern "C" int _waccess(const wchar_t* path, int mode) {
  // Only the CRT's write (2) and read (4) bits are taken, and 0 asks for existence; any other bit
  // is EINVAL.
  if ((mode & ~6) != 0) {
    errno = EINVAL;
    return -1;
  }
  const auto resolved = ResolvePath(path);
  // Any failure to resolve, not only a missing file, answers ENOENT.
  if (!resolved || !resolved->location.exists) {
    errno = ENOENT;
    return -1;
  }
  // Read access is granted to anything that exists; write needs a writable volume and host write
  // permission.
  if ((mode & 2) != 0 && (resolved->location.volume->read_only ||
                          ::access(resolved->location.host_path.c_str(), W_OK) != 0)) {
    errno = EACCES;
    return -1;
  }
  return 0;
}
