// The dialog layer's application: it runs dialogs modally on the dialog
// thread, shows message boxes, and carries messages to the main dialog,
// besides the dialog thread's timers and posting (DialogThread).
//
// The main dialog is the first dialog run while none runs; every posted or
// sent message goes to its handler. Dialogs run while it runs are owned by
// it and modal to it.
//
// Threading: RunModal on the dialog thread only. ShowMessageBox,
// PostMessageToDialog and SendMessageToDialog from any thread. A send from
// another thread waits for the main dialog's handler, and a box from
// another thread for the operator's answer; the dialog thread keeps
// handling its own events meanwhile.
#pragma once

#include <string>

#include "ui/dialog.h"
#include "ui/dialog_thread.h"

namespace vosk::ui {

// The folder picker's confirmation: the logic of its "Select" button,
// which every backend's picker calls.
class FolderPickerHandler {
 public:
  virtual ~FolderPickerHandler() = default;
  // The operator pressed "Select" (or Enter) with `folderText` in the
  // "Folder name" field while browsing `currentFolder` (a Windows path of
  // the host). True ends the picker with IDOK; false leaves it open.
  virtual bool OnSelect(const std::wstring& folderText, const std::wstring& currentFolder) = 0;
};

class Application : public DialogThread {
 public:
  // Makes the dialog of `dialogTemplate`, attaches `handler`, calls its
  // OnInitDialog, and runs until a handler ends the dialog; calls
  // OnDestroy and answers the result given to EndDialog.
  virtual int RunModal(const DialogTemplate& dialogTemplate, DialogHandler& handler) = 0;

  // The folder picker, owned by the main dialog and modal to it, with
  // `title` as its caption: the platform's open-file dialog showing folders
  // only, its file-name field replaced by a "Folder name" field that
  // follows the folder browsed, and its OK button reading "Select", which
  // calls `handler`. IDOK when the handler accepted, IDCANCEL otherwise.
  virtual int RunFolderPicker(const std::wstring& title, FolderPickerHandler& handler) = 0;

  // A box with `text`, the buttons and icon of `type` (MB_OK, MB_YESNO;
  // MB_ICONERROR, MB_ICONQUESTION, ...) and the program's title as its
  // caption; the button chosen (IDOK, IDYES, IDNO, IDCANCEL) once the
  // operator has chosen, and for a box closed without a button what Escape
  // gives (IDCANCEL, else IDNO, else IDOK). What the box blocks depends on
  // the thread that asks for it:
  // - On the dialog thread it is modal: owned by the main dialog when that
  //   runs, it blocks the dialogs until it is closed, and so does the call.
  // - On another thread (a creation worker's engine reporting a failure) it
  //   blocks that thread alone: it has no owner and is modal to nothing, so
  //   while it is open the operator goes on using the dialogs and their
  //   handlers go on running. A dialog or box that the dialog thread runs
  //   modally meanwhile may still block it where the platform's modality
  //   covers the whole program, as Qt's does.
  virtual int ShowMessageBox(const std::wstring& text, UINT type) = 0;

  // Handled by the main dialog's OnMessage before it returns, and its
  // answer; 0 when no main dialog runs.
  virtual LRESULT SendMessageToDialog(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

}  // namespace vosk::ui
