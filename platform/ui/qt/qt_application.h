// The dialog layer's application on Qt 6 Widgets. It is made on the GUI
// thread once the QApplication exists, and runs each dialog as a QDialog
// in a nested event loop; the first dialog run while none runs is the main
// dialog, which gets every posted and sent message and owns the others and
// the GUI thread's message boxes. Bitmaps and icons are found by a
// ResourceLookup (see qt_resources.h).
//
// Message boxes: one asked for on the GUI thread is application modal and
// owned by the main dialog. One asked for on another thread is shown by the
// GUI thread as a window of its own, without parent and modal to nothing,
// while the asking thread waits for its answer: the dialogs stay usable
// beside it. Qt's application modality is the whole program's, so a dialog
// or box that the GUI thread runs modally blocks such a box too until it
// closes.
//
// Threading: construction, RunModal, RunFolderPicker, the timers and the
// hooks' setters on the GUI thread. PostMessageToDialog, SendMessageToDialog and
// ShowMessageBox from any thread: from another one a post is a queued call
// to the GUI thread, and a send a blocking one, during which the GUI thread
// goes on handling its events; a box is a queued call that shows it, after
// which the caller waits for the answer. A send or a box from another
// thread waits until the GUI thread runs its event loop, so it must not be
// made while the GUI thread waits for that thread. Posting fails, and
// sending answers 0, while no main dialog runs.
#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>

#include "ui/application.h"
#include "ui/qt/qt_folder_picker.h"
#include "ui/qt/qt_resources.h"

class QMessageBox;
class QWidget;

namespace vosk::ui {

class QtDialog;

class QtApplication final : public Application {
 public:
  // Called on the GUI thread from the dialog's event loop once the dialog
  // is shown (after OnInitDialog), with its template, the dialog its
  // handler sees, and its window; it may inspect, grab, drive and end it.
  using DialogShownHook =
      std::function<void(const DialogTemplate& dialogTemplate, Dialog& dialog, QWidget& window)>;

  // `title` is the message boxes' caption.
  explicit QtApplication(std::wstring title, ResourceLookup resources = DefaultResourceLookup());
  ~QtApplication() override;
  QtApplication(const QtApplication&) = delete;
  QtApplication& operator=(const QtApplication&) = delete;

  int RunModal(const DialogTemplate& dialogTemplate, DialogHandler& handler) override;
  int RunFolderPicker(const std::wstring& title, FolderPickerHandler& handler) override;
  int ShowMessageBox(const std::wstring& text, UINT type) override;
  LRESULT SendMessageToDialog(UINT message, WPARAM wParam, LPARAM lParam) override;
  UINT_PTR SetThreadTimer(UINT elapseMs, TimerProc proc) override;
  bool KillThreadTimer(UINT_PTR timerId) override;
  bool PostMessageToDialog(UINT message, WPARAM wParam, LPARAM lParam) override;

  void SetDialogShownHook(DialogShownHook hook);
  // Called once each folder picker is shown, with its window; its parts
  // are reached with FolderPickerWidget (qt_widget_access.h).
  void SetFolderPickerShownHook(FolderPickerShownHook hook);

 private:
  bool OnGuiThread() const;
  // REQUIRES: the GUI thread.
  LRESULT Deliver(UINT message, WPARAM wParam, LPARAM lParam);
  // The caption, text, buttons and icon of a box.
  void Dress(QMessageBox& box, const QString& text, UINT type) const;
  // REQUIRES: the GUI thread. A box of that thread: owned by the main
  // dialog, modal, answered when it closes.
  int ShowModalBox(const QString& text, UINT type);
  // REQUIRES: the GUI thread. Another thread's box: without parent,
  // modal to nothing, shown and left open; `answer` gets the button.
  void OpenWorkerBox(const QString& text, UINT type, std::shared_ptr<std::promise<int>> answer);

  const std::wstring m_title;
  const ResourceLookup m_resources;
  DialogShownHook m_shown;
  FolderPickerShownHook m_folderPickerShown;
  // Lives on the GUI thread: queued calls from other threads run there, and
  // the timers are its children.
  std::unique_ptr<QObject> m_context;
  QtDialog* m_mainDialog = nullptr;
  std::atomic<bool> m_mainDialogRuns{false};
  std::map<UINT_PTR, QTimer*> m_timers;
  UINT_PTR m_lastTimerId = 0;
};

}  // namespace vosk::ui
