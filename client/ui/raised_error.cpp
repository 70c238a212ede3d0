/*
 * Turns an engine HResultError into the text and error box the dialogs show. RunShowingFailures
 * runs a callable and turns anything it throws into such a box instead of letting it escape,
 * choosing the text by the caught type.
 */
#include "client/ui/raised_error.h"

#include <cwchar>
#include <exception>
#include <new>

#include "base/utf16.h"
#include "client/engine/hresult_name.h"

namespace vosk::client {

std::wstring RaisedErrorText(const HResultError& error) {
  // The name may end in CR or LF. The loop strips them so the box has no line end.
  std::wstring name = HResultName(error.hr());
  while (!name.empty() && (name.back() == L'\n' || name.back() == L'\r')) name.pop_back();
  wchar_t code[16];
  // The unsigned cast prints a failure code as eight hex digits, such as 0x80070015. "0x", eight
  // digits and the terminator fit in 16.
  std::swprintf(code, std::size(code), L"0x%08X", static_cast<unsigned>(error.hr()));
  return std::wstring(code) + L" (" + name + L")";
}

void ShowRaisedError(ui::Application& application, const HResultError& error) {
  application.ShowMessageBox(L"The operation failed: " + RaisedErrorText(error),
                             MB_OK | MB_ICONERROR);
}

bool RunShowingFailures(ui::Application& application, const std::function<void()>& body) {
  const auto show = [&](const std::wstring& text) {
    application.ShowMessageBox(L"The operation failed: " + text, MB_OK | MB_ICONERROR);
  };
  try {
    body();
    return true;
  } catch (const HResultError& error) {
    ShowRaisedError(application, error);
  } catch (const std::bad_alloc&) {
    ShowRaisedError(application, HResultError(E_OUTOFMEMORY));
  } catch (const std::exception& error) {
    show(FromUtf8(error.what()));
  } catch (...) {
    show(L"an unexpected error");
  }
  return false;
}

}  // namespace vosk::client
