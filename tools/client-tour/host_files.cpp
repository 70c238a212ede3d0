/*
 * Reads a host file by resolving its Windows path to where the host keeps it and reading that with
 * the standard library. Writes one through the platform's CreateFileW and WriteFile.
 */
#include "tools/client-tour/host_files.h"

#include <fstream>
#include <iterator>

#include "vosk_platform.h"
#include "win32/host_view.h"
#include "win32/windows_path.h"

namespace vosk::tour {

// Read where the host keeps the file: the platform has no call the client
// reads files with.
std::string ReadHostFile(const std::wstring& path) {
  // Parsing, resolving and the file's existence must all hold. Any failure gives the placeholder
  // text instead of an error, so the transcript still shows a value.
  win32::WindowsPath parsed;
  win32::Location location;
  if (win32::ParseWindowsPath(path, parsed) != ERROR_SUCCESS ||
      win32::HostView::Now().Resolve(parsed, location) != ERROR_SUCCESS || !location.exists) {
    return "(cannot be read)";
  }
  std::ifstream in(location.host_path);
  std::string text(std::istreambuf_iterator<char>(in), {});
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

bool WriteHostFile(const std::wstring& path, const std::string& text) {
  // CREATE_ALWAYS replaces whatever the file held, so each write leaves exactly the given text.
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool wrote = ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written,
                                 nullptr) &&
                     written == text.size();
  // CloseHandle runs even when the write failed. True only when the whole text was written and the
  // handle closed.
  return CloseHandle(file) && wrote;
}

}  // namespace vosk::tour
