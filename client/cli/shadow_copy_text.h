// How vvss prints a shadow copy: one line of tab-separated fields (id, set,
// volume, exposed name or "-", local creation time, provider, provider
// type), or one JSON object on a line for scripts.
#pragma once

#include <string>

#include "client/cli/terminal_front.h"

namespace vosk::cli {

// `volume` is the display name of the copied volume, `provider` the
// provider's name and version ("N/A" when unknown), `provider_type` its
// type ("system", "software", "hardware" or "unknown").
std::wstring ShadowCopyLine(const ShadowCopyRecord& copy, const std::wstring& volume,
                            const std::wstring& provider, const std::wstring& provider_type);
std::wstring ShadowCopyJson(const ShadowCopyRecord& copy, const std::wstring& volume,
                            const std::wstring& provider, const std::wstring& provider_type);

// The GUID as the engine prints one ("{0123abcd-...}"), without the
// engine's trace of every conversion: a listing prints thousands.
std::wstring GuidText(const GUID& guid);

// A time in UTC as ISO 8601 ("2026-12-17T17:03:43Z"), for scripts.
std::wstring UtcTimeText(VSS_TIMESTAMP timestamp);

// `text` as a JSON string, quotation marks included.
std::wstring JsonString(std::wstring_view text);

}  // namespace vosk::cli
