// A registrar for scripts in the COM registrar format: root keys (HKCR,
// HKCU, HKLM) holding nested keys, each with an optional default value
// ("name = s 'text'" or "= d number"), named values ("val name = s 'text'")
// and the flags NoRemove, ForceRemove and Delete. %NAME% in a name or text
// is replaced from the replacement list ("%%" is a percent sign).
//
// Registering creates or overwrites every key and value, deleting a
// ForceRemove key with its subkeys first. Unregistering deletes every named
// key with its subkeys, except that a NoRemove key stays and only its listed
// subkeys go. Not thread-safe towards concurrent registrations of the same
// keys; the registry itself is.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vosk_platform.h"

namespace vosk::provider {

using Replacements = std::vector<std::pair<std::wstring, std::wstring>>;

enum class RegistrarAction { kRegister, kUnregister };

// Runs `script`. Answers S_OK, the HRESULT of the first registry failure
// (the steps before it stay done), or HRESULT_FROM_WIN32(ERROR_INVALID_DATA)
// for a script that does not parse (nothing is done).
[[nodiscard]] HRESULT RunRegistrarScript(std::string_view script, const Replacements& replacements,
                                         RegistrarAction action);

}  // namespace vosk::provider
