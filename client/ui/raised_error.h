// What the dialogs show for an error the engine raised out of a Win32 call
// or a GUID text (the engine has traced it but shows no box): the code and
// its name or system text, as the engine's own boxes name a failed call.
//
// Threading: any thread, as the dialog layer's boxes are.
#pragma once

#include <functional>
#include <string>

#include "client/engine/hresult_error.h"
#include "ui/application.h"

namespace vosk::client {

// "0x80070015 (name or system text)", without a line end.
std::wstring RaisedErrorText(const HResultError& error);

// A box: "The operation failed: " and the text above.
void ShowRaisedError(ui::Application& application, const HResultError& error);

// Runs `body`, and shows whatever it throws as the box of a failed
// operation: an HResultError as above, running out of memory as
// E_OUTOFMEMORY, any other error with its own text. Nothing goes further,
// so a worker always reaches its end. False when `body` threw.
bool RunShowingFailures(ui::Application& application, const std::function<void()>& body);

}  // namespace vosk::client
