// GUID texts: braces and lower-case hexadecimal, the form of the client's
// trace lines, its schedule keys and its listings. Re-entrant.
#pragma once

#include <string>

#include "vosk_platform.h"

// The GUID format and its arguments, for the bounded formatter.
#define WSTR_GUID_FMT L"{%.8x-%.4x-%.4x-%.2x%.2x-%.2x%.2x%.2x%.2x%.2x%.2x}"
#define GUID_PRINTF_ARG(X)                                                      \
  static_cast<unsigned>((X).Data1), static_cast<unsigned>((X).Data2),           \
      static_cast<unsigned>((X).Data3), static_cast<unsigned>((X).Data4[0]),    \
      static_cast<unsigned>((X).Data4[1]), static_cast<unsigned>((X).Data4[2]), \
      static_cast<unsigned>((X).Data4[3]), static_cast<unsigned>((X).Data4[4]), \
      static_cast<unsigned>((X).Data4[5]), static_cast<unsigned>((X).Data4[6]), \
      static_cast<unsigned>((X).Data4[7])

namespace vosk::client {

// The braced GUID text; empty, after the failure's report and box, when it
// cannot be formatted.
std::wstring Guid2WString(const GUID& guid);

// The GUID of a braced GUID text (either case). Raises HResultError with
// E_INVALIDARG for any other text.
GUID WString2Guid(const std::wstring& guidString);

}  // namespace vosk::client
