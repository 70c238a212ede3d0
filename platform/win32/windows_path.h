// Windows path texts as the host model reads them: a full path on a drive
// ("C:\dir\file", forward slashes too, "\\?\C:\..." alike) or under a
// volume's unique name ("\\?\Volume{GUID}\dir"), split into its names with
// "." and ".." applied. Names are compared as Windows compares them,
// ignoring case.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vosk_platform.h"

namespace vosk::win32 {

struct WindowsPath {
  wchar_t drive = 0;    // an upper-case letter, or 0 for a volume name
  std::wstring volume;  // "\\?\Volume{GUID}\" as written, when drive is 0
  std::vector<std::wstring> names;
  bool trailing_separator = false;
};

// ERROR_SUCCESS, or the Win32 error Windows gives for such a path:
// ERROR_INVALID_NAME for a name Windows forbids or a path that is not a
// full one. ".." at the root stays there, as in a full path name.
DWORD ParseWindowsPath(std::wstring_view text, WindowsPath& path);

// Whether `name` may name a file or folder: no control characters, none of
// < > : " / \ | ? *, not "." or "..", and not a device name (CON, NUL,
// COM1, ...).
bool IsAllowedName(std::wstring_view name);

// The upper-case form names are compared by: ASCII letters always, other
// letters as the C library's case table of the process's locale has them.
wchar_t UpperCase(wchar_t c);
bool SameName(std::wstring_view a, std::wstring_view b);

// The upper-case letter of a drive-letter text ("X:" or "X:\\"), or
// nothing for any other text.
std::optional<wchar_t> DriveLetterOf(std::wstring_view text);

// The path written back: "C:\a\b" or "\\?\Volume{...}\a\b", with `trailing`
// separator after the last name (a root always ends with one).
std::wstring JoinWindowsPath(const WindowsPath& path, bool trailing);

}  // namespace vosk::win32
