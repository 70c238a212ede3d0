// What the installer's registration actions make of the provider's
// DllRegisterServer and DllUnregisterServer results: whether the install
// goes on, and the line its log keeps. Pure functions over values, so the
// rules are tested on every target; msi_actions.cpp makes the calls.
// Thread-safe: no state.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vosk_platform.h"

namespace vosk::package {

// What a deferred action is given (its CustomActionData, "PATH|OPTIONAL"):
// the installed provider DLL, and whether the administrator let the install
// go on without a reachable VSS service (VSSOPTIONAL=1).
struct ActionData {
  std::wstring provider_path;
  bool vss_optional = false;
};

// nullopt for data without a path or with anything but "", "0" or "1" after
// the separator: the package wrote it, so another form is a broken package.
[[nodiscard]] std::optional<ActionData> ParseActionData(std::wstring_view data);

struct ActionOutcome {
  bool succeeded = false;
  std::wstring log_line;
  // The install stops here and the provider's own registration must be
  // undone now: DllRegisterServer leaves its COM entries when a later step
  // fails, and a rollback action cannot be relied on to find the DLL still
  // in place (Wine runs the rollback script in the order it was written).
  bool undo_registration = false;
};

// After DllRegisterServer returned `registered`. A provider that VSS
// already knows counts as registered: a repair or a reinstall over a left
// registration rewrites the COM entries and keeps VSS's. `coordinator` is
// the result of creating the VSS coordinator afterwards, which tells a
// host without a reachable VSS service from any other failure; only that
// one is let through, and only when `data.vss_optional`.
// `system_text` is the system's message for `registered` ("" for none).
[[nodiscard]] ActionOutcome RegistrationOutcome(const ActionData& data, HRESULT registered,
                                                HRESULT coordinator, std::wstring_view system_text);

// The sentence `RegistrationOutcome`'s log line gets after the undoing
// DllUnregisterServer returned `unregistered`.
[[nodiscard]] std::wstring UndoneRegistrationText(HRESULT unregistered,
                                                  std::wstring_view system_text);

// After DllUnregisterServer returned `unregistered`. Always succeeds: a
// removal goes on and removes the files; a failure is said in the log.
[[nodiscard]] ActionOutcome UnregistrationOutcome(const ActionData& data, HRESULT unregistered,
                                                  std::wstring_view system_text);

// "0x80040154 REGDB_E_CLASSNOTREG: Class not registered" (the symbol and
// the system's text when known).
[[nodiscard]] std::wstring DescribeResult(HRESULT hr, std::wstring_view system_text);

}  // namespace vosk::package
