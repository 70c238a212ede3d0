/*
 * Parses Windows path texts into a WindowsPath and writes them back. ParseWindowsPath takes either
 * a volume's unique name or a drive letter (after an optional "\\?\"). It then splits the rest on
 * either slash, drops empty names and ".", applies "..", and checks each name with IsAllowedName.
 * JoinWindowsPath turns the result back into backslash-separated text, while UpperCase and
 * SameName give the case-insensitive comparison that names use.
 */
#include "win32/windows_path.h"

#include <array>
#include <cwctype>

namespace vosk::win32 {
namespace {

constexpr std::wstring_view kVolumePrefix = L"\\\\?\\Volume{";
constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
// The prefix, 36 digits and dashes, the closing brace and the backslash.
constexpr std::size_t kVolumeNameLength = 49;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsHexDigit(wchar_t c) {
  return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

// Needs the 48 characters up to the closing brace: the 11-character prefix, a 36-character GUID
// with dashes at positions 8, 13, 18 and 23 and hex digits of either case elsewhere, and '}' at
// index 47; the backslash after it is checked by the caller.
bool IsVolumeName(std::wstring_view text) {
  if (text.size() < kVolumeNameLength - 1 || !text.starts_with(kVolumePrefix)) return false;
  const std::wstring_view guid = text.substr(kVolumePrefix.size(), 36);
  for (std::size_t i = 0; i < guid.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? guid[i] != L'-' : !IsHexDigit(guid[i])) return false;
  }
  return text[kVolumeNameLength - 2] == L'}';
}

bool IsDeviceName(std::wstring_view name) {
  // Windows ignores what follows a device name's first dot ("NUL.txt").
  const std::wstring_view stem = name.substr(0, name.find(L'.'));
  // Compared in upper case, so "nul.txt" matches NUL; only COM1 to COM9 and LPT1 to LPT9 count,
  // not COM0 or COM10.
  std::wstring upper;
  for (wchar_t c : stem) upper += UpperCase(c);
  static constexpr std::array<std::wstring_view, 4> kPlain = {L"CON", L"PRN", L"AUX", L"NUL"};
  for (const auto device : kPlain) {
    if (upper == device) return true;
  }
  return upper.size() == 4 && (upper.starts_with(L"COM") || upper.starts_with(L"LPT")) &&
         upper[3] >= L'1' && upper[3] <= L'9';
}

}  // namespace

wchar_t UpperCase(wchar_t c) {
  // ASCII letters are mapped directly, independent of the locale; only other characters go through
  // towupper.
  if (c < 0x80) return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c;
  return static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
}

bool SameName(std::wstring_view a, std::wstring_view b) {
  // Folding never changes a name's length here, so texts of different lengths never match.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperCase(a[i]) != UpperCase(b[i])) return false;
  }
  return true;
}

bool IsAllowedName(std::wstring_view name) {
  // ParseWindowsPath skips empty names, "." and ".." itself before it calls this.
  if (name.empty() || name == L"." || name == L"..") return false;
  for (const wchar_t c : name) {
    if (c < 0x20 || std::wstring_view(L"<>:\"/\\|?*").find(c) != std::wstring_view::npos) {
      return false;
    }
  }
  return !IsDeviceName(name);
}

DWORD ParseWindowsPath(std::wstring_view text, WindowsPath& path) {
  // Cleared first so nothing from an earlier parse remains; on an error the fields may hold a
  // partial result.
  path = WindowsPath{};
  std::wstring_view rest;
  if (IsVolumeName(text)) {
    // The first 48 characters are kept as written, with a backslash added whether or not the text
    // had one.
    path.volume = std::wstring(text.substr(0, kVolumeNameLength - 1)) + L"\\";
    rest = text.substr(kVolumeNameLength - 1);
    // After the brace only a separator or the end of the text may follow.
    if (!rest.empty() && !IsSeparator(rest[0])) return ERROR_INVALID_NAME;
  } else {
    if (text.starts_with(kLongPrefix)) text.remove_prefix(kLongPrefix.size());
    // Once "\\?\" is removed, "\\?\C:\x" parses as "C:\x"; a UNC or relative text fails here.
    if (text.size() < 2 || text[1] != L':' || UpperCase(text[0]) < L'A' ||
        UpperCase(text[0]) > L'Z') {
      return ERROR_INVALID_NAME;  // not a full path
    }
    path.drive = UpperCase(text[0]);
    rest = text.substr(2);
    // "C:" alone is the root, but "C:dir", which is relative to the drive's current folder, is
    // refused.
    if (!rest.empty() && !IsSeparator(rest[0])) return ERROR_INVALID_NAME;  // "C:dir"
  }
  // Taken from the raw text, so "C:\" and "C:/mnt/" both set it.
  path.trailing_separator = !rest.empty() && IsSeparator(rest.back());
  std::size_t start = 0;
  while (start < rest.size()) {
    std::size_t end = start;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    const std::wstring_view name = rest.substr(start, end - start);
    // After the last name, start goes past the size and ends the loop; a doubled separator yields
    // an empty name, which is skipped below.
    start = end + 1;
    if (name.empty() || name == L".") continue;
    if (name == L"..") {
      // As in a full path name, ".." at the root stays at the root.
      if (!path.names.empty()) path.names.pop_back();
      continue;
    }
    // The first forbidden name ends the parse, so "C:\a|b" gives ERROR_INVALID_NAME.
    if (!IsAllowedName(name)) return ERROR_INVALID_NAME;
    path.names.emplace_back(name);
  }
  return ERROR_SUCCESS;
}

std::optional<wchar_t> DriveLetterOf(std::wstring_view text) {
  // Only "X:" and "X:\" count; for any other text the letter is 0 and fails the range check, as
  // does a non-letter before the colon.
  const bool letter_form =
      (text.size() == 2 || (text.size() == 3 && text[2] == L'\\')) && text[1] == L':';
  const wchar_t letter = letter_form ? UpperCase(text[0]) : 0;
  if (letter < L'A' || letter > L'Z') return std::nullopt;
  return letter;
}

std::wstring JoinWindowsPath(const WindowsPath& path, bool trailing) {
  // A drive root is rebuilt as "C:\", while a volume name already ends with its backslash. With
  // names "mnt" and "data" and trailing true, the result is "C:\mnt\data\".
  std::wstring text = path.drive ? std::wstring{path.drive, L':', L'\\'} : path.volume;
  for (std::size_t i = 0; i < path.names.size(); ++i) {
    text += path.names[i];
    if (i + 1 < path.names.size() || trailing) text += L'\\';
  }
  return text;
}

}  // namespace vosk::win32
