// The host's folders over FindFirstFileW and friends, the drive mask and
// the environment; see host_folders.h. Any thread: nothing is kept between
// calls.
#include "ui/host_folders.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <iterator>

#include "base/scope_guard.h"
#include "vosk_platform.h"

namespace vosk::ui {
namespace {

constexpr wchar_t kFallbackRoot[] = L"C:\\";

bool IsDriveRoot(const std::wstring& path) {
  return path.size() == 3 && std::iswalpha(path[0]) && path[1] == L':' && path[2] == L'\\';
}

bool LessIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(), [](wchar_t x, wchar_t y) {
        return std::towupper(static_cast<wint_t>(x)) < std::towupper(static_cast<wint_t>(y));
      });
}

bool IsFolderEntry(const WIN32_FIND_DATAW& entry, const std::wstring& name) {
  return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && name != L"." && name != L"..";
}

// "X:\" of %SystemDrive%; nothing when the host has no such variable or it
// names no drive.
std::optional<std::wstring> SystemDriveRoot() {
  wchar_t buffer[MAX_PATH] = {};
  const DWORD needed = ExpandEnvironmentStringsW(L"%SystemDrive%\\", buffer, MAX_PATH);
  // A length beyond the buffer means the text was never written.
  if (needed == 0 || needed > MAX_PATH) return std::nullopt;
  std::wstring root(buffer);
  if (!IsDriveRoot(root)) return std::nullopt;
  root[0] = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(root[0])));
  return root;
}

}  // namespace

std::vector<std::wstring> HostDriveRoots() {
  const DWORD drives = GetLogicalDrives();
  std::vector<std::wstring> roots;
  for (int letter = 0; letter < 26; ++letter) {
    if ((drives & (1u << letter)) == 0) continue;
    roots.push_back({static_cast<wchar_t>(L'A' + letter), L':', L'\\'});
  }
  return roots;
}

std::optional<std::vector<std::wstring>> TryListHostFolders(const std::wstring& folder) {
  if (folder.empty()) return std::nullopt;
  const std::wstring pattern = folder.back() == L'\\' ? folder + L"*" : folder + L"\\*";
  WIN32_FIND_DATAW entry{};
  const HANDLE search = FindFirstFileW(pattern.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) {
    // A drive root holds no "." or "..", so an empty one finds nothing.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return std::vector<std::wstring>();
    return std::nullopt;
  }
  const ScopeGuard close([search] { FindClose(search); });
  std::vector<std::wstring> folders;
  do {
    std::wstring name(entry.cFileName, wcsnlen(entry.cFileName, std::size(entry.cFileName)));
    if (IsFolderEntry(entry, name)) folders.push_back(std::move(name));
  } while (FindNextFileW(search, &entry));
  if (GetLastError() != ERROR_NO_MORE_FILES) return std::nullopt;
  std::sort(folders.begin(), folders.end(), LessIgnoringCase);
  return folders;
}

std::wstring ChildFolder(const std::wstring& folder, const std::wstring& name) {
  if (!folder.empty() && folder.back() == L'\\') return folder + name;
  return folder + L'\\' + name;
}

std::optional<std::wstring> ParentFolder(const std::wstring& folder) {
  if (IsDriveRoot(folder)) return std::nullopt;
  const std::size_t separator = folder.find_last_of(L'\\');
  if (separator == std::wstring::npos) return std::nullopt;
  // The parent of "C:\a" keeps its backslash: a root is "C:\".
  const bool parentIsRoot = separator == 2 && folder[1] == L':';
  return folder.substr(0, parentIsRoot ? separator + 1 : separator);
}

std::wstring HostStartFolder() {
  const std::wstring systemRoot = SystemDriveRoot().value_or(kFallbackRoot);
  if (TryListHostFolders(systemRoot)) return systemRoot;
  const std::vector<std::wstring> roots = HostDriveRoots();
  return roots.empty() ? std::wstring() : roots.front();
}

}  // namespace vosk::ui
