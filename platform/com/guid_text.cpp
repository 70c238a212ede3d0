// GUID text in the registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#include "base/guid_text.h"

#include <optional>
#include <string>

#include "vosk_platform.h"

namespace {

constexpr int kGuidChars = 38;

}  // namespace

extern "C" {

int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
  if (lpsz == nullptr || cchMax < kGuidChars + 1) return 0;
  const std::string text = vosk::FormatGuid(rguid);
  for (int i = 0; i < kGuidChars; ++i) lpsz[i] = static_cast<wchar_t>(text[i]);
  lpsz[kGuidChars] = L'\0';
  return kGuidChars + 1;
}

HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid) {
  if (pclsid == nullptr) return E_INVALIDARG;
  if (lpsz == nullptr) {
    *pclsid = GUID_NULL;
    return S_OK;
  }
  // Only the braced form reads, so no more of the text than it takes is
  // looked at.
  std::string text;
  for (int i = 0; i <= kGuidChars && lpsz[i] != L'\0'; ++i) {
    if (lpsz[i] < 0 || lpsz[i] > 0x7F) return CO_E_CLASSSTRING;
    text += static_cast<char>(lpsz[i]);
  }
  const std::optional<GUID> guid = vosk::ParseGuid(text);
  if (!guid) return CO_E_CLASSSTRING;
  *pclsid = *guid;
  return S_OK;
}

}  // extern "C"
