#include "client/cli/volume_argument.h"

#include "base/utf16.h"
#include "client/engine/check.h"
#include "client/engine/hresult_error.h"
#include "client/engine/string_helpers.h"
#include "client/engine/volume_helpers.h"
#include "commandline/usage_error.h"
#include "vosk_platform.h"

namespace vosk::cli {
namespace {

using commandline::UsageError;

bool IsUniqueVolumeName(const std::wstring& text) { return text.starts_with(L"\\\\?\\Volume{"); }

// After a failed look-up: the operator named no volume when the system
// finds nothing there; any other error is the system's failure, which the
// guarded call reports and raises.
void RaiseUnlessNothingIsThere(const wchar_t* call) {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER:
    case ERROR_NOT_A_REPARSE_POINT:
      return;
    default:
      client::CheckWin32(call, [] { return false; });
  }
}

// Only a volume's own root or mount folder names it: a folder inside a
// volume would quietly stand for the whole volume.
bool IsMountPoint(const std::wstring& path) {
  const std::wstring withBackslash = client::AppendBackslash(path);
  wchar_t root[MAX_PATH] = L"";
  if (!GetVolumePathNameW(withBackslash.c_str(), root, MAX_PATH)) {
    RaiseUnlessNothingIsThere(L"L\"GetVolumePathNameW\"");
    return false;
  }
  return client::FindStringInList(withBackslash, {root});
}

}  // namespace

std::wstring ResolveVolume(const std::wstring& argument) {
  std::wstring unique;
  if (IsUniqueVolumeName(argument)) {
    // The system answers a unique name with itself only when it is a volume.
    const std::wstring name = client::AppendBackslash(argument);
    wchar_t found[MAX_PATH] = L"";
    if (GetVolumeNameForVolumeMountPointW(name.c_str(), found, MAX_PATH)) {
      unique = found;
    } else {
      RaiseUnlessNothingIsThere(L"L\"GetVolumeNameForVolumeMountPointW\"");
    }
  } else if (IsMountPoint(argument)) {
    try {
      unique = client::GetUniqueVolumeNameForPath(argument);
    } catch (const client::HResultError&) {
      // Reported below as bad use: the operator named no volume.
    }
  }
  if (unique.empty()) throw UsageError("no volume is mounted at " + ToUtf8(argument));
  return unique;
}

}  // namespace vosk::cli
