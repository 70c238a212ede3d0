/*
 * Resolves a path to the unique name of its volume, and resolves a unique name back to the
 * shortest mount point an operator knows. Win32 volume calls fill fixed MAX_PATH buffers, or a
 * buffer of the size the system reports, and each result is cut at its first zero before use.
 * GetUniqueVolumeNameForPath first finds the mount root holding the path. It then looks up the
 * volume name of that root and looks up that name once more. GetDisplayNameForVolume walks the
 * zero-separated list of mount points and keeps the shortest one.
 */
#include "client/engine/volume_helpers.h"

#include "client/engine/check.h"
#include "client/engine/string_helpers.h"
#include "client/engine/trace.h"
#include "vosk_platform.h"

namespace vosk::client {
namespace {

// The text a call left in `buffer`, up to its first zero.
std::wstring UpToFirstZero(const std::wstring& buffer) {
  // When there is no zero, find returns npos and substr keeps the whole buffer.
  return buffer.substr(0, buffer.find(L'\0'));
}

}  // namespace

std::wstring GetUniqueVolumeNameForPath(const std::wstring& path) {
  VOSK_SCOPE_TRACE(L"GetUniqueVolumeNameForPath");

  VOSK_TRACE_AT(L"- Get volume path name for %ls ...", path.c_str());
  const std::wstring withBackslash = AppendBackslash(path);

  std::wstring volumeRootPath(MAX_PATH, L'\0');
  CheckWin32(
      L"\"GetVolumePathNameW((LPCWSTR)path.c_str(), WString2Buffer(volumeRootPath), "
      L"(DWORD)volumeRootPath.length())\"",
      [&] {
        return GetVolumePathNameW(withBackslash.c_str(), volumeRootPath.data(),
                                  static_cast<DWORD>(volumeRootPath.length())) != FALSE;
      });
  // Trims the MAX_PATH buffer to the root the call wrote, such as "C:\".
  volumeRootPath = UpToFirstZero(volumeRootPath);
  VOSK_TRACE_AT(L"- Path name: %ls ...", volumeRootPath.c_str());

  // The two lookups below are not guarded: a root without a volume name
  // leaves an empty text.
  std::wstring volumeName(MAX_PATH, L'\0');
  GetVolumeNameForVolumeMountPointW(volumeRootPath.c_str(), volumeName.data(),
                                    static_cast<DWORD>(volumeName.length()));
  volumeName = UpToFirstZero(volumeName);
  VOSK_TRACE_AT(L"- Volume name for path: %ls ...", volumeName.c_str());

  std::wstring volumeUniqueName(MAX_PATH, L'\0');
  // The second lookup takes the first result as its mount point; its answer is the value returned.
  GetVolumeNameForVolumeMountPointW(volumeName.c_str(), volumeUniqueName.data(),
                                    static_cast<DWORD>(volumeUniqueName.length()));
  volumeUniqueName = UpToFirstZero(volumeUniqueName);
  VOSK_TRACE_AT(L"- Unique volume name: %ls ...", volumeUniqueName.c_str());
  return volumeUniqueName;
}

std::wstring GetDisplayNameForVolume(const std::wstring& volumeName) {
  VOSK_SCOPE_TRACE(L"GetDisplayNameForVolume");

  std::wstring volumeMountPoints(MAX_PATH, L'\0');
  DWORD dwRequired = 0;
  if (!GetVolumePathNamesForVolumeNameW(volumeName.c_str(), volumeMountPoints.data(),
                                        static_cast<DWORD>(volumeMountPoints.length()),
                                        &dwRequired)) {
    // A first call with too small a buffer fails and reports the needed size in dwRequired; the
    // buffer is resized to that size and the call is repeated under CheckWin32.
    volumeMountPoints.assign(dwRequired, L'\0');
    CheckWin32(
        L"\"!GetVolumePathNamesForVolumeName((LPCWSTR)volumeName.c_str(), "
        L"WString2Buffer(volumeMountPoints), (DWORD)volumeMountPoints.length(), &dwRequired)\"",
        [&] {
          return GetVolumePathNamesForVolumeNameW(volumeName.c_str(), volumeMountPoints.data(),
                                                  static_cast<DWORD>(volumeMountPoints.length()),
                                                  &dwRequired) != FALSE;
        });
  }

  // The list is zero-terminated texts ended by an empty one; a buffer the
  // call did not fill up holds zeros from there on.
  std::wstring displayName = volumeName;
  for (std::size_t start = 0; start < volumeMountPoints.size();) {
    const std::size_t end = volumeMountPoints.find(L'\0', start);
    // An empty text marks the end of the list, and npos means no terminator is left.
    if (end == start || end == std::wstring::npos) break;
    // Strict less-than keeps the earlier of two mount points of equal length. Starting from
    // volumeName, a volume with no mount point keeps its unique name. Example: "D:\" (3
    // characters) beats "C:\mnt\d\".
    if (end - start < displayName.length()) {
      displayName = volumeMountPoints.substr(start, end - start);
    }
    start = end + 1;
  }
  return displayName;
}

}  // namespace vosk::client
