/*
 * Builds the one-line failure texts of vvss. OneLine flattens multi-line system text, CodeText
 * pairs a code's hexadecimal form with its name, and FailureText adds the step and the detail
 * around that.
 */
#include "client/cli/failure_line.h"

#include <cstdint>
#include <cwchar>
#include <iterator>

#include "base/hresult_names.h"
#include "base/utf16.h"
#include "client/engine/hresult_name.h"

namespace vosk::cli {

std::wstring OneLine(std::wstring_view text) {
  std::wstring line;
  bool line_break = false;
  for (const wchar_t c : text) {
    if (c == L'\n' || c == L'\r') {
      line_break = true;
      continue;
    }
    // Runs of breaks become one space, and breaks before the first character or after the last add
    // nothing, so "a\r\n\r\nb\n" becomes "a b".
    if (line_break && !line.empty()) line += L' ';
    line_break = false;
    line += c;
  }
  return line;
}

std::wstring CodeText(HRESULT code) {
  wchar_t hex[16];
  // The cast through uint32_t prints a negative HRESULT as its eight hexadecimal digits, never
  // sign-extended.
  std::swprintf(hex, std::size(hex), L"0x%08lX",
                static_cast<unsigned long>(static_cast<std::uint32_t>(code)));
  // The writers' failure codes, which the engine leaves to the system and
  // the system has no text for, go by name.
  const char* writer_error = HResultSymbolAmong(kWriterErrorCodes, code);
  return std::wstring(hex) + L" " +
         (writer_error != nullptr ? FromUtf8(writer_error) : OneLine(client::HResultName(code)));
}

std::wstring FailureText(const client::EngineFailure& failure) {
  const std::wstring code = CodeText(failure.code);
  const std::wstring what = failure.detail.empty() ? code : failure.detail + L" (" + code + L")";
  return failure.step.empty() ? what : failure.step + L" failed: " + what;
}

}  // namespace vosk::cli
