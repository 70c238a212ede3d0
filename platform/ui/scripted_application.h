// The scripted backend of the dialog layer, for logic tests. It records
// every message box, timer and posted message, answers boxes from a queue
// of answers and dialogs from a script per template, and fires timers when
// the test says so. Messages for the main dialog wait in a queue until the
// test pumps it, as they would wait for the message loop; a send from
// another thread waits until the pump delivers it, and while no main
// dialog is open answers 0 at once.
//
// Threading: the thread that makes it is the dialog thread; RunModal,
// Open, Pump, Fire and the timer calls belong to it. ShowMessageBox,
// PostMessageToDialog and SendMessageToDialog may come from any thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ui/application.h"
#include "ui/scripted_dialog.h"

namespace vosk::ui {

struct PostedMessage {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// A call of a handler on its dialog that named an id its template lacks,
// or a control of another kind.
struct NoSuchControl {
  int templateId;
  int controlId;
  bool operator==(const NoSuchControl&) const = default;
};

struct ShownBox {
  std::wstring text;
  UINT type;
  bool fromDialogThread;
};

class ScriptedApplication final : public Application {
 public:
  struct Timer {
    UINT elapseMs;
    TimerProc proc;
  };
  using DialogScript = std::function<void(ScriptedDialog&)>;
  // Acts as the operator in the picker; answers the picker's result.
  using FolderPickerScript = std::function<int(FolderPickerHandler&)>;

  static constexpr int kBoxClosed = 0;

  ScriptedApplication();
  ~ScriptedApplication() override;

  UINT_PTR SetThreadTimer(UINT elapseMs, TimerProc proc) override;
  bool KillThreadTimer(UINT_PTR timerId) override;
  bool PostMessageToDialog(UINT message, WPARAM wParam, LPARAM lParam) override;
  // Runs the dialog's script, if its template has one, after OnInitDialog;
  // a dialog its script leaves open is ended as Escape would end it, and
  // failing that with IDCANCEL.
  int RunModal(const DialogTemplate& dialogTemplate, DialogHandler& handler) override;
  // Runs the picker's script; IDCANCEL without one.
  int RunFolderPicker(const std::wstring& title, FolderPickerHandler& handler) override;
  // Answered by the next queued answer, else by the box's first button. A
  // queued kBoxClosed is the operator closing the box without a button: it
  // answers what Escape gives (IDCANCEL, else IDNO, else IDOK).
  int ShowMessageBox(const std::wstring& text, UINT type) override;
  LRESULT SendMessageToDialog(UINT message, WPARAM wParam, LPARAM lParam) override;

  // A dialog made and initialised without a modal run, for a test that
  // drives it step by step; the first one open is the main dialog.
  std::unique_ptr<ScriptedDialog> Open(const DialogTemplate& dialogTemplate,
                                       DialogHandler& handler);

  void ScriptDialog(int templateId, DialogScript script);
  void ScriptFolderPicker(FolderPickerScript script) { m_folderPickerScript = std::move(script); }
  // The captions of the pickers run so far.
  std::vector<std::wstring> FolderPickersRun() const { return m_folderPickersRun; }
  void QueueBoxAnswers(std::initializer_list<int> answers);
  // Every box shown so far, in order; and the texts alone.
  std::vector<ShownBox> Boxes() const;
  std::vector<std::wstring> BoxTexts() const;
  // Every call a handler made on its dialog naming no such control, in
  // order.
  const std::vector<NoSuchControl>& NoSuchControls() const { return m_noSuchControls; }
  // Ids of the templates run modally so far, in order.
  std::vector<int> DialogsRun() const { return m_dialogsRun; }

  // Delivers the queued messages to the main dialog, and those that their
  // handlers queue, until none is left; how many were delivered.
  int Pump();
  // Pumps, waiting for messages from other threads, until `done` holds;
  // false when a minute passes without a message and `done` still fails.
  bool PumpUntil(const std::function<bool()>& done);

  // A tick of a live timer, as the message loop would deliver it.
  void Fire(UINT_PTR timerId);

  std::map<UINT_PTR, Timer> timers;
  std::vector<PostedMessage> posted;  // every message posted, delivered or not
  UINT_PTR lastTimerId = 0;
  bool refuseTimers = false;
  bool refuseKills = false;

 private:
  friend class ScriptedDialog;
  struct Queued {
    PostedMessage message;
    std::promise<LRESULT>* reply;  // set for a send from another thread
  };

  bool OnDialogThread() const { return std::this_thread::get_id() == m_dialogThread; }
  LRESULT Deliver(const PostedMessage& message);
  void SetMain(ScriptedDialog* dialog);
  void Left(ScriptedDialog* dialog);
  void NamedNoSuchControl(int templateId, int controlId);

  const std::thread::id m_dialogThread;
  // Changed under m_mutex, under which a send from another thread reads it.
  ScriptedDialog* m_main = nullptr;
  std::map<int, DialogScript> m_scripts;
  std::vector<int> m_dialogsRun;
  std::vector<NoSuchControl> m_noSuchControls;
  FolderPickerScript m_folderPickerScript;
  std::vector<std::wstring> m_folderPickersRun;

  mutable std::mutex m_mutex;  // guards what other threads reach: below
  std::condition_variable m_queued;
  std::deque<Queued> m_queue;
  std::deque<int> m_boxAnswers;
  std::vector<ShownBox> m_boxes;
};

}  // namespace vosk::ui
