/*
 * Formats a GUID as braced text, and parses braced text back into a GUID. Parsing checks the
 * text's shape first, so only braced GUID text ever reaches CLSIDFromString.
 */
#include "client/engine/guid_helpers.h"

#include "client/engine/check.h"
#include "client/engine/hresult_error.h"
#include "client/engine/trace.h"

namespace vosk::client {
namespace {

// 100 units leave ample room for the 38 characters of the braced text and its zero.
constexpr std::size_t kGuidTextBuffer = 100;

// Only the braced form: on Windows, CLSIDFromString would also resolve a
// program id from the registry, which no GUID text of ours is.
bool HasBracedGuidShape(const std::wstring& text) {
  // 38 is 32 hex digits, 4 dashes and 2 braces. With the opening brace at index 0, the dashes fall
  // at 9, 14, 19 and 24, and the digits themselves are left for CLSIDFromString to judge.
  if (text.size() != 38 || text.front() != L'{' || text.back() != L'}') return false;
  for (const std::size_t dash : {9, 14, 19, 24}) {
    if (text[dash] != L'-') return false;
  }
  return true;
}

}  // namespace

std::wstring Guid2WString(const GUID& guid) {
  VOSK_SCOPE_TRACE(L"Guid2WString");

  std::wstring guidString(kGuidTextBuffer, L'\0');
  if (!CheckCom(L"\"StringCchPrintfW(WString2Buffer(guidString), guidString.length(), "
                L"WSTR_GUID_FMT, GUID_PRINTF_ARG(guid))\"",
                [&] {
                  return StringCchPrintfW(guidString.data(), guidString.length(), WSTR_GUID_FMT,
                                          GUID_PRINTF_ARG(guid));
                })) {
    return std::wstring();
  }
  // The buffer is cut at the formatter's zero, so only the 38 formatted characters remain.
  guidString.resize(guidString.find(L'\0'));
  return guidString;
}

GUID WString2Guid(const std::wstring& guidString) {
  VOSK_SCOPE_TRACE(L"WString2Guid");

  GUID guid = GUID_NULL;
  // A wrong shape and a failed parse both end in the same trace line and E_INVALIDARG.
  if (!HasBracedGuidShape(guidString) || FAILED(CLSIDFromString(guidString.c_str(), &guid))) {
    ScopeTrace::Print(L"ERROR: The string '%ls' is not formatted as a GUID!", guidString.c_str());
    throw HResultError(E_INVALIDARG);
  }
  return guid;
}

}  // namespace vosk::client
