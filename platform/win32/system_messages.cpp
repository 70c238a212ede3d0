/*
 * Supplies fixed English texts for Win32 error codes and HRESULTs, each ending in a CRLF line end.
 * SystemMessage looks a code up in the HRESULT table first, then, treating an HRESULT that wraps a
 * Win32 error as that error, in the Win32 table; a code found in neither gives nothing.
 */
#include "win32/system_messages.h"

namespace vosk::win32 {
namespace {

struct Message {
  DWORD code;
  std::wstring_view text;
};

// Searched linearly, so entry order does not matter; a code listed twice would always return its
// first text.
constexpr Message kWin32Messages[] = {
    {0, L"The operation completed successfully.\r\n"},
    {1, L"Incorrect function.\r\n"},
    {2, L"The system cannot find the file specified.\r\n"},
    {3, L"The system cannot find the path specified.\r\n"},
    {5, L"Access is denied.\r\n"},
    {6, L"The handle is invalid.\r\n"},
    {8, L"Not enough memory resources are available to process this command.\r\n"},
    {13, L"The data is invalid.\r\n"},
    {14, L"Not enough memory resources are available to complete this operation.\r\n"},
    {18, L"There are no more files.\r\n"},
    {19, L"The media is write protected.\r\n"},
    {21, L"The device is not ready.\r\n"},
    {29, L"The system cannot write to the specified device.\r\n"},
    {32, L"The process cannot access the file because it is being used by another process.\r\n"},
    {80, L"The file exists.\r\n"},
    {87, L"The parameter is incorrect.\r\n"},
    {112, L"There is not enough space on the disk.\r\n"},
    {122, L"The data area passed to a system call is too small.\r\n"},
    {123, L"The filename, directory name, or volume label syntax is incorrect.\r\n"},
    {145, L"The directory is not empty.\r\n"},
    {161, L"The specified path is invalid.\r\n"},
    {183, L"Cannot create a file when that file already exists.\r\n"},
    {206, L"The filename or extension is too long.\r\n"},
    {234, L"More data is available.\r\n"},
    {259, L"No more data is available.\r\n"},
    {267, L"The directory name is invalid.\r\n"},
    {1004, L"Invalid flags.\r\n"},
    {1015, L"The registry is corrupted. The structure of one of the files containing registry "
           L"data is corrupted, or the system's memory image of the file is corrupted, or the "
           L"file could not be recovered because the alternate copy or log was absent or "
           L"corrupted.\r\n"},
    {1223, L"The operation was canceled by the user.\r\n"},
    {4390, L"The file or directory is not a reparse point.\r\n"},
};

// Matched on the whole 32-bit value, before any unwrapping.
constexpr Message kHResultMessages[] = {
    {0x80004001, L"Not implemented\r\n"},
    {0x80004002, L"No such interface supported\r\n"},
    {0x80004003, L"Invalid pointer\r\n"},
    {0x80004004, L"Operation aborted\r\n"},
    {0x80004005, L"Unspecified error\r\n"},
    {0x80010106, L"Cannot change thread mode after it is set.\r\n"},
    {0x80010119, L"Security must be initialized before any interfaces are marshalled or "
                 L"unmarshalled. It cannot be changed once initialized.\r\n"},
    {0x80040154, L"Class not registered\r\n"},
    {0x800401F0, L"CoInitialize has not been called.\r\n"},
    {0x80042302, L"A Volume Shadow Copy Service component encountered an unexpected error. "
                 L"Check the Application event log for more information.\r\n"},
};

// Works on either table; a linear scan suffices for a few dozen entries.
std::optional<std::wstring_view> Find(const auto& table, DWORD code) {
  for (const Message& message : table) {
    if (message.code == code) return message.text;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::wstring_view> SystemMessage(DWORD code) {
  if (const auto text = Find(kHResultMessages, code)) return text;
  // An HRESULT built from a Win32 error carries that error in its low 16 bits under the 0x8007
  // prefix, so 0x80070005 becomes 5, "Access is denied."; any other code is looked up unchanged.
  if ((code & 0xFFFF0000u) == 0x80070000u) code &= 0xFFFF;
  return Find(kWin32Messages, code);
}

}  // namespace vosk::win32
