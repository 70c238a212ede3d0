// The dialog layer's application: it runs dialogs modally on the dialog
// thread, shows message boxes, and carries messages to the main dialog,
// besides the dialog thread's timers and posting (DialogThread).
//
// The main dialog is the first dialog run while none runs; every posted or
// sent message goes to its handler. Dialogs run while it runs are owned by
// it and modal to it.
//
// Threading: RunModal on the dialog thread only. ShowMessageBox,
// PostMessageToDialog and SendMessageToDialog from any thread; a box or a
// send from another thread waits for the dialog thread, which keeps
// handling its own events meanwhile.
#pragma once

#include <string>

#include "ui/dialog.h"
#include "ui/dialog_thread.h"

namespace vosk::ui {

class Application : public DialogThread {
 public:
  // Makes the dialog of `dialogTemplate`, attaches `handler`, calls its
  // OnInitDialog, and runs until a handler ends the dialog; calls
  // OnDestroy and answers the result given to EndDialog.
  virtual int RunModal(const DialogTemplate& dialogTemplate, DialogHandler& handler) = 0;

  // A modal box with `text`, the buttons and icon of `type` (MB_OK,
  // MB_YESNO; MB_ICONERROR, MB_ICONQUESTION, ...) and the program's title
  // as its caption, owned by the main dialog when it runs; the button
  // chosen (IDOK, IDYES, IDNO; IDCANCEL or IDNO when it is closed).
  virtual int ShowMessageBox(const std::wstring& text, UINT type) = 0;

  // Handled by the main dialog's OnMessage before it returns, and its
  // answer; 0 when no main dialog runs.
  virtual LRESULT SendMessageToDialog(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

}  // namespace vosk::ui
