// GUID text in the registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#include <cstdio>
#include <cwchar>

#include "vosk_platform.h"

namespace {

constexpr int kGuidChars = 38;

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// Reads `digits` hex digits at `text`, which the caller has checked holds them.
[[nodiscard]] bool ReadHex(const wchar_t* text, int digits, std::uint64_t& value) {
  value = 0;
  for (int i = 0; i < digits; ++i) {
    const int digit = HexDigit(text[i]);
    if (digit < 0) return false;
    value = (value << 4) | static_cast<std::uint64_t>(digit);
  }
  return true;
}

}  // namespace

extern "C" {

int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
  if (lpsz == nullptr || cchMax < kGuidChars + 1) return 0;
  char text[kGuidChars + 1];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                rguid.Data1, rguid.Data2, rguid.Data3, rguid.Data4[0], rguid.Data4[1],
                rguid.Data4[2], rguid.Data4[3], rguid.Data4[4], rguid.Data4[5], rguid.Data4[6],
                rguid.Data4[7]);
  for (int i = 0; i <= kGuidChars; ++i) lpsz[i] = static_cast<wchar_t>(text[i]);
  return kGuidChars + 1;
}

HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid) {
  if (pclsid == nullptr) return E_INVALIDARG;
  if (lpsz == nullptr) {
    *pclsid = GUID_NULL;
    return S_OK;
  }
  if (std::wcslen(lpsz) != kGuidChars || lpsz[0] != L'{' || lpsz[9] != L'-' || lpsz[14] != L'-' ||
      lpsz[19] != L'-' || lpsz[24] != L'-' || lpsz[37] != L'}') {
    return CO_E_CLASSSTRING;
  }
  GUID guid{};
  std::uint64_t value = 0;
  if (!ReadHex(lpsz + 1, 8, value)) return CO_E_CLASSSTRING;
  guid.Data1 = static_cast<std::uint32_t>(value);
  if (!ReadHex(lpsz + 10, 4, value)) return CO_E_CLASSSTRING;
  guid.Data2 = static_cast<std::uint16_t>(value);
  if (!ReadHex(lpsz + 15, 4, value)) return CO_E_CLASSSTRING;
  guid.Data3 = static_cast<std::uint16_t>(value);
  const int offsets[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!ReadHex(lpsz + offsets[i], 2, value)) return CO_E_CLASSSTRING;
    guid.Data4[i] = static_cast<std::uint8_t>(value);
  }
  *pclsid = guid;
  return S_OK;
}

}  // extern "C"
