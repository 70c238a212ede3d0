/*
 * Writes a text to a file as UTF-16LE followed by one terminating zero unit, and probes whether a
 * file can be opened for writing. WriteFile raises through CheckWin32 on any failure.
 * ProbeWritableFile returns the system error instead, and removes a file only if the probe itself
 * created it.
 */
#include "client/engine/file_helpers.h"

#include <cstdint>
#include <vector>

#include "base/unique_handle.h"
#include "base/utf16.h"
#include "client/engine/check.h"
#include "client/engine/trace.h"
#include "vosk_platform.h"

namespace vosk::client {

void WriteFile(const std::wstring& fileName, const std::wstring& contents) {
  VOSK_SCOPE_TRACE(L"WriteFile");

  ScopeTrace::Print(L"Writing the file '%ls' ...", fileName.c_str());

  const UniqueFileHandle hFile(CreateFileW(fileName.c_str(), GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  CheckWin32(L"L\"CreateFile\"", [&] { return hFile.get() != INVALID_HANDLE_VALUE; });

  // The terminating zero unit is part of what is written.
  const std::vector<std::uint8_t> bytes =
      ToUtf16Le(std::wstring_view(contents.c_str(), contents.size() + 1));
  // The byte count is (contents.size() + 1) × 2, so for example "<a/>" gives 5 units and 10 bytes.
  const auto cbWrite = static_cast<DWORD>(bytes.size());
  DWORD dwWritten = 0;
  CheckWin32(L"\"WriteFile(hFile, (LPWSTR)contents.c_str(), cbWrite, &dwWritten, NULL)\"", [&] {
    // A call that succeeds but writes fewer bytes than asked counts as a failure too.
    return ::WriteFile(hFile.get(), bytes.data(), cbWrite, &dwWritten, nullptr) != FALSE &&
           dwWritten == cbWrite;
  });
}

DWORD ProbeWritableFile(const std::wstring& fileName) {
  bool existed = false;
  {
    const UniqueFileHandle hFile(CreateFileW(fileName.c_str(), GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (hFile.get() == INVALID_HANDLE_VALUE) return GetLastError();
    // With OPEN_ALWAYS, ERROR_ALREADY_EXISTS means an existing file was opened and any other value
    // means this call created it. It is read right after CreateFileW, before another call can
    // change the last error.
    existed = GetLastError() == ERROR_ALREADY_EXISTS;
  }
  // The deletion comes after the block has closed the handle. A file that already existed is left
  // as it was, since OPEN_ALWAYS does not truncate.
  if (!existed) DeleteFileW(fileName.c_str());
  return ERROR_SUCCESS;
}

}  // namespace vosk::client
