/*
 * Turns the installer's action data and the HRESULTs of the provider DLL's entry points into an
 * ActionOutcome: whether the action succeeds and the one line it logs. Each result is written as
 * its hexadecimal code, then its symbol when HResultSymbol knows one, then the system's text with
 * its trailing stops and line breaks cut.
 */
#include "package/registration_outcome.h"

#include <cstdio>

#include "base/hresult_names.h"

namespace vosk::package {

namespace {

std::wstring Widened(std::string_view ascii) { return std::wstring(ascii.begin(), ascii.end()); }

}  // namespace

// The path is everything before the last bar and the flag everything after it, so "C:\a|b\p.dll|1"
// gives path "C:\a|b\p.dll" with vss_optional true, "p.dll|" gives false, and "p.dll", "|1" or
// "p.dll|2" give nullopt.
std::optional<ActionData> ParseActionData(std::wstring_view data) {
  const size_t separator = data.rfind(L'|');
  if (separator == std::wstring_view::npos || separator == 0) return std::nullopt;
  const std::wstring_view optional = data.substr(separator + 1);
  if (optional != L"" && optional != L"0" && optional != L"1") return std::nullopt;
  return ActionData{std::wstring(data.substr(0, separator)), optional == L"1"};
}

std::wstring DescribeResult(HRESULT hr, std::wstring_view system_text) {
  char code[16];
  // The HRESULT prints as its unsigned bits, so 0x80070005 gives "0x80070005"; its ten characters
  // and the terminator always fit in code.
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  std::wstring text = Widened(code);
  if (const char* symbol = HResultSymbol(hr)) text += L" " + Widened(symbol);
  // The system's texts end in a full stop and a line break, which would
  // split the log line; the sentence around the text ends it.
  while (!system_text.empty() && (system_text.back() == L'\n' || system_text.back() == L'\r' ||
                                  system_text.back() == L' ' || system_text.back() == L'.'))
    system_text.remove_suffix(1);
  if (!system_text.empty()) text += L": " + std::wstring(system_text);
  return text;
}

ActionOutcome RegistrationOutcome(const ActionData& data, HRESULT registered, HRESULT coordinator,
                                  std::wstring_view system_text) {
  const std::wstring dll = data.provider_path;
  if (registered == S_OK) return {true, L"Registered " + dll + L" with COM and VSS."};
  if (registered == VSS_E_PROVIDER_ALREADY_REGISTERED)
    return {true, L"Registered " + dll +
                      L" with COM; VSS already knew the provider and keeps its registration."};
  const std::wstring reason = DescribeResult(registered, system_text);
  // DllRegisterServer writes the COM entries before it asks for the
  // coordinator, so failing with exactly the coordinator's own failure means
  // that only the VSS step failed.
  if (FAILED(coordinator) && coordinator == registered) {
    // With the flag set the action succeeds and only warns; without it the install fails with
    // advice to start the service.
    if (data.vss_optional)
      return {true, L"Warning: registered " + dll +
                        L" with COM only: the VSS service cannot be reached (" + reason +
                        L"). VSSOPTIONAL=1 lets the install go on; register the provider "
                        L"with VSS by running regsvr32 on it once the service runs."};
    return {false,
            L"Cannot register " + dll + L" with VSS: the VSS service cannot be reached (" + reason +
                L"). Start the Volume Shadow Copy service and install again, or install with "
                L"VSSOPTIONAL=1 to install without it.",
            true};
  }
  // Any other failure lands here, for example registered 0x80070005 with coordinator S_OK, or a
  // coordinator that failed with a different code than the registration.
  return {false, L"Cannot register " + dll + L": DllRegisterServer failed with " + reason + L".",
          true};
}

std::wstring UndoneRegistrationText(HRESULT unregistered, std::wstring_view system_text) {
  if (SUCCEEDED(unregistered)) return L" Its COM entries are removed again.";
  return L" Removing its COM entries again failed with " +
         DescribeResult(unregistered, system_text) + L".";
}

ActionOutcome UnregistrationOutcome(const ActionData& data, HRESULT unregistered,
                                    std::wstring_view system_text) {
  // Any success code counts here, S_FALSE included, while registration above tests for S_OK
  // exactly.
  if (SUCCEEDED(unregistered))
    return {true, L"Unregistered " + data.provider_path + L" from VSS and COM."};
  // A failed unregistration still succeeds as a warning, so a removal is never stopped by it.
  return {true, L"Warning: DllUnregisterServer of " + data.provider_path + L" failed with " +
                    DescribeResult(unregistered, system_text) +
                    L"; its files are removed all the same, and COM entries may be left."};
}

}  // namespace vosk::package
