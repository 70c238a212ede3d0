// What the dialogs show for an error the engine raised out of a Win32 call
// or a GUID text (the engine has traced it but shows no box): the code and
// its name or system text, as the engine's own boxes name a failed call.
//
// Threading: any thread, as the dialog layer's boxes are.
#pragma once

#include <string>

#include "client/engine/hresult_error.h"
#include "ui/application.h"

namespace vosk::client {

// "0x80070015 (name or system text)", without a line end.
std::wstring RaisedErrorText(const HResultError& error);

// A box: "The operation failed: " and the text above.
void ShowRaisedError(ui::Application& application, const HResultError& error);

}  // namespace vosk::client
