/*
 * Implements the scripted Application for logic tests. Timers are kept in a map and run only when
 * the test calls Fire. Posted and sent messages wait in a mutex-guarded queue until Pump delivers
 * them to the main dialog on the dialog thread. A send from another thread parks a promise in the
 * queue and blocks on its future until Pump answers it. Message boxes take their answers from a
 * queue, and modal dialogs run their template's script, then Escape, then IDCANCEL.
 */
#include "ui/scripted_application.h"

#include <chrono>

namespace vosk::ui {
namespace {

// The answer of a box with no queued answer: IDYES for a yes/no box, IDOK for every other button
// set, MB_OKCANCEL included.
int FirstButton(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_YESNO:
      return IDYES;
    default:
      return IDOK;
  }
}

// What a box closed without a button answers: its Escape button's.
int EscapeAnswer(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OK:
      return IDOK;
    case MB_YESNO:
      return IDNO;
    default:
      return IDCANCEL;
  }
}

}  // namespace

ScriptedApplication::ScriptedApplication() : m_dialogThread(std::this_thread::get_id()) {}

ScriptedApplication::~ScriptedApplication() {
  // A sender still waiting would wait for ever: answer it.
  for (Queued& queued : m_queue) {
    if (queued.reply != nullptr) queued.reply->set_value(0);
  }
}

UINT_PTR ScriptedApplication::SetThreadTimer(UINT elapseMs, TimerProc proc) {
  if (refuseTimers) return 0;
  // Pre-increment makes the first id 1, so 0 is left to mean refusal.
  timers[++lastTimerId] = {elapseMs, proc};
  return lastTimerId;
}

bool ScriptedApplication::KillThreadTimer(UINT_PTR timerId) {
  // With refuseKills set, the erase is skipped by short-circuiting, so the timer stays in the map
  // and the call reports failure.
  return !refuseKills && timers.erase(timerId) != 0;
}

void ScriptedApplication::Fire(UINT_PTR timerId) {
  const auto timer = timers.find(timerId);
  // An id never set or already killed is ignored.
  if (timer != timers.end()) timer->second.proc(timerId);
}

bool ScriptedApplication::PostMessageToDialog(UINT message, WPARAM wParam, LPARAM lParam) {
  {
    const std::lock_guard lock(m_mutex);
    // posted keeps the whole history, while m_queue loses each message as Pump delivers it.
    posted.push_back({message, wParam, lParam});
    m_queue.push_back({{message, wParam, lParam}, nullptr});
  }
  m_queued.notify_all();
  return true;
}

LRESULT ScriptedApplication::SendMessageToDialog(UINT message, WPARAM wParam, LPARAM lParam) {
  // On the dialog thread the handler runs at once: queueing would wait on a pump that only this
  // same thread could run.
  if (OnDialogThread()) return Deliver({message, wParam, lParam});
  std::promise<LRESULT> reply;
  std::future<LRESULT> answer = reply.get_future();
  {
    const std::lock_guard lock(m_mutex);
    // Checked under the lock, so with no main dialog open the sender gets 0 instead of blocking.
    if (m_main == nullptr) return 0;
    m_queue.push_back({{message, wParam, lParam}, &reply});
  }
  m_queued.notify_all();
  // Blocks until Pump sets the promise, or until the destructor answers 0; `reply` lives on this
  // stack, so its queue entry must be answered before this returns.
  return answer.get();
}

LRESULT ScriptedApplication::Deliver(const PostedMessage& message) {
  // A message that finds no main dialog is dropped and answers 0.
  if (m_main == nullptr) return 0;
  // WM_CLOSE is routed to OnClose rather than OnMessage, and answers 0.
  if (message.message == WM_CLOSE) {
    m_main->handler().OnClose();
    return 0;
  }
  return m_main->handler().OnMessage(message.message, message.wParam, message.lParam);
}

int ScriptedApplication::Pump() {
  int delivered = 0;
  for (;;) {
    Queued next{};
    {
      const std::lock_guard lock(m_mutex);
      if (m_queue.empty()) return delivered;
      // The lock is released before delivery, so a handler may post or send further messages; they
      // join the queue and this same call delivers them.
      next = m_queue.front();
      m_queue.pop_front();
    }
    const LRESULT answer = Deliver(next.message);
    // Wakes the sender blocked in SendMessageToDialog with the handler's answer.
    if (next.reply != nullptr) next.reply->set_value(answer);
    ++delivered;
  }
}

bool ScriptedApplication::PumpUntil(const std::function<bool()>& done) {
  for (;;) {
    Pump();
    if (done()) return true;
    std::unique_lock lock(m_mutex);
    // Waits up to a minute for another thread to queue a message; the predicate also catches a
    // message queued before the wait began.
    if (!m_queued.wait_for(lock, std::chrono::minutes(1), [&] { return !m_queue.empty(); })) {
      return false;
    }
  }
}

int ScriptedApplication::ShowMessageBox(const std::wstring& text, UINT type) {
  const std::lock_guard lock(m_mutex);
  // Recorded under the lock because boxes may come from any thread; the flag notes whether the
  // caller was the dialog thread.
  m_boxes.push_back({text, type, OnDialogThread()});
  if (m_boxAnswers.empty()) return FirstButton(type);
  const int answer = m_boxAnswers.front();
  m_boxAnswers.pop_front();
  // For an MB_YESNO box a queued kBoxClosed gives IDNO; any other queued value is returned as it
  // is, whatever buttons the box has.
  return answer == kBoxClosed ? EscapeAnswer(type) : answer;
}

void ScriptedApplication::QueueBoxAnswers(std::initializer_list<int> answers) {
  const std::lock_guard lock(m_mutex);
  m_boxAnswers.insert(m_boxAnswers.end(), answers);
}

std::vector<ShownBox> ScriptedApplication::Boxes() const {
  const std::lock_guard lock(m_mutex);
  return m_boxes;
}

std::vector<std::wstring> ScriptedApplication::BoxTexts() const {
  std::vector<std::wstring> texts;
  for (const ShownBox& box : Boxes()) texts.push_back(box.text);
  return texts;
}

void ScriptedApplication::ScriptDialog(int templateId, DialogScript script) {
  m_scripts[templateId] = std::move(script);
}

std::unique_ptr<ScriptedDialog> ScriptedApplication::Open(const DialogTemplate& dialogTemplate,
                                                          DialogHandler& handler) {
  auto dialog = std::make_unique<ScriptedDialog>(*this, dialogTemplate, handler);
  dialog->Initialize();
  return dialog;
}

int ScriptedApplication::RunModal(const DialogTemplate& dialogTemplate, DialogHandler& handler) {
  m_dialogsRun.push_back(dialogTemplate.id);
  ScriptedDialog dialog(*this, dialogTemplate, handler);
  dialog.Initialize();
  const auto script = m_scripts.find(dialogTemplate.id);
  // The script runs only when OnInitDialog has not already ended the dialog.
  if (!dialog.ended() && script != m_scripts.end()) script->second(dialog);
  // Escape goes through the handler's OnCommand; a handler that still leaves the dialog open has
  // it ended directly with IDCANCEL.
  if (!dialog.ended()) dialog.PressEscape();
  if (!dialog.ended()) dialog.EndDialog(IDCANCEL);
  const int result = dialog.result();
  // Destroyed before returning so that OnDestroy runs and the main-dialog slot is freed; the
  // destructor then finds nothing left to do.
  dialog.Destroy();
  return result;
}

int ScriptedApplication::RunFolderPicker(const std::wstring& title, FolderPickerHandler& handler) {
  m_folderPickersRun.push_back(title);
  return m_folderPickerScript ? m_folderPickerScript(handler) : IDCANCEL;
}

void ScriptedApplication::SetMain(ScriptedDialog* dialog) {
  const std::lock_guard lock(m_mutex);
  // Only the first dialog to open becomes main; dialogs opened while it is open leave it in place.
  if (m_main == nullptr) m_main = dialog;
}

void ScriptedApplication::Left(ScriptedDialog* dialog) {
  const std::lock_guard lock(m_mutex);
  if (m_main == dialog) m_main = nullptr;
}

void ScriptedApplication::NamedNoSuchControl(int templateId, int controlId) {
  m_noSuchControls.push_back({templateId, controlId});
}

}  // namespace vosk::ui
