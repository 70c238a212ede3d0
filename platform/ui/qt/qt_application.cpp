/*
 * Qt backend application services: modal dialogs with their handler bound for the run, folder
 * pickers, message boxes, messages to the main dialog, and thread timers. The first dialog run
 * while none is main becomes the main dialog: later dialogs are parented to it, and it receives
 * sent and posted messages while it runs. The GUI thread is the thread of m_context, and calls
 * from other threads are queued onto it through that object. Timers are children of m_context and
 * are made or killed only on the GUI thread.
 */
#include "ui/qt/qt_application.h"

#include <QMessageBox>
#include <QThread>
#include <future>

#include "base/scope_guard.h"
#include "ui/qt/qt_dialog.h"
#include "ui/qt/qt_folder_picker.h"

namespace vosk::ui {
namespace {

// Any other button type shows only Ok.
QMessageBox::StandardButtons ButtonsFor(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return QMessageBox::Ok | QMessageBox::Cancel;
    case MB_YESNO:
      return QMessageBox::Yes | QMessageBox::No;
    default:
      return QMessageBox::Ok;
  }
}

QMessageBox::Icon IconFor(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONWARNING:
      return QMessageBox::Warning;
    case MB_ICONINFORMATION:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

// Any button other than Ok, Yes or No, including a box escaped or closed by its title bar, answers
// IDCANCEL.
int AnswerFor(int button) {
  switch (button) {
    case QMessageBox::Ok:
      return IDOK;
    case QMessageBox::Yes:
      return IDYES;
    case QMessageBox::No:
      return IDNO;
    default:
      return IDCANCEL;
  }
}

}  // namespace

QtApplication::QtApplication(std::wstring title, ResourceLookup resources)
    : m_title(std::move(title)),
      m_resources(std::move(resources)),
      m_context(std::make_unique<QObject>()) {}

QtApplication::~QtApplication() = default;

bool QtApplication::OnGuiThread() const { return QThread::currentThread() == m_context->thread(); }

void QtApplication::SetDialogShownHook(DialogShownHook hook) { m_shown = std::move(hook); }

void QtApplication::SetFolderPickerShownHook(FolderPickerShownHook hook) {
  m_folderPickerShown = std::move(hook);
}

int QtApplication::RunModal(const DialogTemplate& dialogTemplate, DialogHandler& handler) {
  const bool isMain = m_mainDialog == nullptr;
  QtDialog dialog(dialogTemplate, handler, m_resources, m_mainDialog);
  if (isMain) {
    m_mainDialog = &dialog;
    m_mainDialogRuns = true;
  }
  // Declared after dialog, so it runs before dialog is destroyed. It unbinds the handler and
  // clears main status on every exit from this method.
  const ScopeGuard forget([&] {
    DialogBinding::Attach(handler, nullptr);
    if (isMain) {
      m_mainDialogRuns = false;
      m_mainDialog = nullptr;
    }
  });
  // Bound before OnInitDialog so that defaults such as OnClose can reach the dialog from the
  // start.
  DialogBinding::Attach(handler, &dialog);
  const bool focusFirst = handler.OnInitDialog(dialog);
  // A handler that ends the dialog inside OnInitDialog skips focusing, placing and exec, yet still
  // gets OnDestroy.
  if (!dialog.Ended()) {
    if (focusFirst) dialog.FocusFirstTabStop();
    dialog.Place();
    if (m_shown) {
      // A zero-delay timer fires once exec's loop is running. The check skips the hook when the
      // dialog ended first.
      QTimer::singleShot(0, &dialog, [this, &dialogTemplate, &dialog] {
        if (!dialog.Ended()) m_shown(dialogTemplate, dialog, dialog);
      });
    }
    dialog.exec();
  }
  handler.OnDestroy();
  return dialog.EndResult();
}

int QtApplication::RunFolderPicker(const std::wstring& title, FolderPickerHandler& handler) {
  return RunQtFolderPicker(m_mainDialog, title, handler, m_folderPickerShown);
}

// Shared by the modal and worker boxes so both carry the same icon, title, plain text and buttons.
void QtApplication::Dress(QMessageBox& box, const QString& text, UINT type) const {
  box.setIcon(IconFor(type));
  box.setWindowTitle(QString::fromStdWString(m_title));
  // The text is the program's (a path, a system message), never markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(text);
  box.setStandardButtons(ButtonsFor(type));
}

int QtApplication::ShowModalBox(const QString& text, UINT type) {
  QMessageBox box(m_mainDialog);
  Dress(box, text, type);
  return AnswerFor(box.exec());
}

void QtApplication::OpenWorkerBox(const QString& text, UINT type,
                                  std::shared_ptr<std::promise<int>> answer) {
  // No parent: the box is a window of its own that no dialog's end takes
  // with it. Shown, not run: the GUI thread goes straight back to its loop.
  auto* box = new QMessageBox;
  Dress(*box, text, type);
  box->setWindowModality(Qt::NonModal);
  // A box closed by its title bar names its button (the escape one, as
  // exec answers) only once it has finished, so the answer is read after.
  QObject::connect(
      box, &QDialog::finished, box,
      [box, answer = std::move(answer)] {
        // Queued once more so that clickedButton is read only after finished has completed.
        QMetaObject::invokeMethod(
            box,
            [box, answer] {
              answer->set_value(AnswerFor(box->standardButton(box->clickedButton())));
              box->deleteLater();
            },
            Qt::QueuedConnection);
      },
      Qt::SingleShotConnection);
  // show returns at once; the box deletes itself after setting the answer.
  box->show();
}

int QtApplication::ShowMessageBox(const std::wstring& text, UINT type) {
  const QString qtext = QString::fromStdWString(text);
  // On the GUI thread the box runs modally here. Other threads queue it onto the GUI thread and
  // block on the future.
  if (OnGuiThread()) return ShowModalBox(qtext, type);
  auto answer = std::make_shared<std::promise<int>>();
  std::future<int> answered = answer->get_future();
  // A box gone unanswered, or a call dropped with the context, leaves the
  // promise broken: the box counts as cancelled.
  QMetaObject::invokeMethod(
      m_context.get(),
      [this, qtext, type, answer = std::move(answer)] { OpenWorkerBox(qtext, type, answer); },
      Qt::QueuedConnection);
  try {
    return answered.get();
  } catch (const std::future_error&) {
    return IDCANCEL;
  }
}

// WM_CLOSE goes through the dialog's own close path, so OnClose decides. Other messages reach the
// handler's OnMessage. With no main dialog, the answer is 0.
LRESULT QtApplication::Deliver(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_mainDialog == nullptr) return 0;
  if (message == WM_CLOSE) {
    m_mainDialog->Close();
    return 0;
  }
  return m_mainDialog->Handler().OnMessage(message, wParam, lParam);
}

LRESULT QtApplication::SendMessageToDialog(UINT message, WPARAM wParam, LPARAM lParam) {
  if (OnGuiThread()) return Deliver(message, wParam, lParam);
  // Off the GUI thread, a send while no main dialog runs answers 0 without queuing anything.
  if (!m_mainDialogRuns) return 0;
  LRESULT answer = 0;
  // The caller stalls until Deliver returns on the GUI thread, and its result is written into
  // answer.
  QMetaObject::invokeMethod(
      m_context.get(), [=, this] { return Deliver(message, wParam, lParam); },
      Qt::BlockingQueuedConnection, &answer);
  return answer;
}

bool QtApplication::PostMessageToDialog(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!m_mainDialogRuns) return false;
  return QMetaObject::invokeMethod(
      m_context.get(), [=, this] { Deliver(message, wParam, lParam); }, Qt::QueuedConnection);
}

UINT_PTR QtApplication::SetThreadTimer(UINT elapseMs, TimerProc proc) {
  if (!OnGuiThread() || proc == nullptr) return 0;
  // Ids climb from the last one given, skipping 0 and live ids. For example, with the last id 5
  // and 6 still live, the new id is 7.
  UINT_PTR id = m_lastTimerId;
  do {
    ++id;
  } while (id == 0 || m_timers.contains(id));
  m_lastTimerId = id;
  auto* timer = new QTimer(m_context.get());
  // QTimer takes int milliseconds, so larger values clamp, e.g. 0xFFFFFFFF becomes INT32_MAX.
  timer->setInterval(static_cast<int>(std::min<UINT>(elapseMs, INT32_MAX)));
  // The timer is the connection's context, so deleting it drops the lambda too.
  QObject::connect(timer, &QTimer::timeout, timer, [proc, id] { proc(id); });
  timer->start();
  m_timers.emplace(id, timer);
  return id;
}

bool QtApplication::KillThreadTimer(UINT_PTR timerId) {
  if (!OnGuiThread()) return false;
  const auto found = m_timers.find(timerId);
  if (found == m_timers.end()) return false;
  // The proc may be killing its own timer from inside its timeout.
  found->second->stop();
  // disconnect stops further timeouts from calling proc. deleteLater defers deletion to the event
  // loop, so the timer outlives a timeout that is still calling proc.
  found->second->disconnect();
  found->second->deleteLater();
  m_timers.erase(found);
  return true;
}

}  // namespace vosk::ui
