// The dialog layer's application on Win32: each dialog is run by the
// platform's dialog manager from an in-memory template; the first dialog
// run while none runs is the main dialog, which gets every posted and sent
// message and owns the others, the dialog thread's message boxes and the
// folder picker.
// Timers are the thread's own (SetTimer without a window), delivered by
// whichever modal loop runs.
//
// Threading: construction, RunModal, RunFolderPicker and the timers on the
// dialog thread. PostMessageToDialog, SendMessageToDialog and ShowMessageBox
// from any thread: a post is PostMessageW to the main dialog's window, a
// send SendMessageW (synchronous across threads by the platform, the
// dialog thread going on with its messages), and a box from another thread
// is MessageBoxW with no owner on that thread, which blocks nothing of the
// dialog thread. Posting fails, and sending answers 0, while no main dialog
// runs.
#pragma once

#include <atomic>
#include <string>

#include "ui/application.h"

namespace vosk::ui {

class Win32Application final : public Application {
 public:
  // Dialogs, bitmaps and icons come from `module`; the boxes' caption is its
  // file name without the extension.
  explicit Win32Application(HINSTANCE module);
  Win32Application(const Win32Application&) = delete;
  Win32Application& operator=(const Win32Application&) = delete;

  int RunModal(const DialogTemplate& dialogTemplate, DialogHandler& handler) override;
  int RunFolderPicker(const std::wstring& title, FolderPickerHandler& handler) override;
  int ShowMessageBox(const std::wstring& text, UINT type) override;
  LRESULT SendMessageToDialog(UINT message, WPARAM wParam, LPARAM lParam) override;
  UINT_PTR SetThreadTimer(UINT elapseMs, TimerProc proc) override;
  bool KillThreadTimer(UINT_PTR timerId) override;
  bool PostMessageToDialog(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  const HINSTANCE m_module;
  const std::wstring m_title;
  const DWORD m_dialogThread;
  std::atomic<HWND> m_mainWindow{nullptr};
  bool m_mainDialogRuns = false;
};

}  // namespace vosk::ui
