/*
 * Turns shadow copy records into the text vvss prints, either a tab-separated line with local
 * times or a JSON object with UTC times and escaped strings. GuidText and UtcTimeText serve both
 * forms, and JsonString quotes every string field of the JSON object.
 */
#include "client/cli/shadow_copy_text.h"

#include <cstdint>
#include <cwchar>

#include "client/engine/guid_helpers.h"
#include "client/engine/vssclient.h"

namespace vosk::cli {

std::wstring UtcTimeText(VSS_TIMESTAMP timestamp) {
  const auto ticks = static_cast<std::uint64_t>(timestamp);
  // VSS_TIMESTAMP holds file-time ticks: the low 32 bits fill dwLowDateTime and the high 32 bits
  // fill dwHighDateTime.
  const FILETIME utc{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME fields{};
  // A time the system cannot convert gives an empty text, which JSON output prints as "".
  if (!FileTimeToSystemTime(&utc, &fields)) return L"";
  wchar_t text[32];
  std::swprintf(text, 32, L"%04u-%02u-%02uT%02u:%02u:%02uZ", unsigned{fields.wYear},
                unsigned{fields.wMonth}, unsigned{fields.wDay}, unsigned{fields.wHour},
                unsigned{fields.wMinute}, unsigned{fields.wSecond});
  return text;
}

std::wstring GuidText(const GUID& guid) {
  // 39 holds a braced GUID's 38 characters plus the terminating null.
  wchar_t text[39];
  std::swprintf(text, 39, WSTR_GUID_FMT, GUID_PRINTF_ARG(guid));
  return text;
}

std::wstring ShadowCopyLine(const ShadowCopyRecord& copy, const std::wstring& volume,
                            const std::wstring& provider, const std::wstring& provider_type) {
  // The line uses local creation time and "-" when nothing is exposed, where the JSON object uses
  // UTC and null.
  return GuidText(copy.id) + L'\t' + GuidText(copy.set_id) + L'\t' + volume + L'\t' +
         (copy.exposed_name.empty() ? L"-" : copy.exposed_name) + L'\t' +
         client::FileTimeToLocalString(copy.created) + L'\t' + provider + L'\t' + provider_type;
}

std::wstring ShadowCopyJson(const ShadowCopyRecord& copy, const std::wstring& volume,
                            const std::wstring& provider, const std::wstring& provider_type) {
  // Attributes are printed as an unsigned 32-bit number, so a set high bit never shows as a
  // negative value.
  return L"{\"id\":" + JsonString(GuidText(copy.id)) + L",\"set\":" +
         JsonString(GuidText(copy.set_id)) + L",\"volume\":" + JsonString(volume) +
         L",\"volume_name\":" + JsonString(copy.volume) + L",\"exposed_name\":" +
         (copy.exposed_name.empty() ? L"null" : JsonString(copy.exposed_name)) + L",\"created\":" +
         JsonString(UtcTimeText(copy.created)) + L",\"attributes\":" +
         std::to_wstring(static_cast<std::uint32_t>(copy.attributes)) + L",\"provider\":" +
         JsonString(provider) + L",\"provider_type\":" + JsonString(provider_type) +
         L",\"provider_id\":" + JsonString(GuidText(copy.provider_id)) + L"}";
}

std::wstring JsonString(std::wstring_view text) {
  std::wstring out = L"\"";
  for (const wchar_t c : text) {
    switch (c) {
      case L'"':
        out += L"\\\"";
        break;
      case L'\\':
        out += L"\\\\";
        break;
      case L'\n':
        out += L"\\n";
        break;
      case L'\r':
        out += L"\\r";
        break;
      case L'\t':
        out += L"\\t";
        break;
      default:
        if (c < 0x20) {
          wchar_t escaped[8];
          std::swprintf(escaped, 8, L"\\u%04x", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + L"\"";
}

}  // namespace vosk::cli
