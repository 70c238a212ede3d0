// The Qt application across threads: messages sent and posted to the main
// dialog from a worker thread, message boxes shown from the GUI thread and
// from a worker while the dialog goes on handling events, thread timers,
// and which dialog is the main one.
#include "ui/qt/qt_application.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "client/ui/dialog_templates.h"
#include "ui/qt/qt_test_resources.h"

namespace vosk::ui {
namespace {

using client::kAboutDialogTemplate;
using client::kMainDialogTemplate;

constexpr UINT kAsk = WM_USER + 1;
constexpr UINT kNote = WM_USER + 2;
constexpr UINT kEnd = WM_USER + 9;  // ends the dialog with wParam

// Answers kAsk with twice its wParam, records where each message ran, and
// ends on kEnd.
class MessageHandler : public DialogHandler {
 public:
  bool OnInitDialog(Dialog&) override { return true; }
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM) override {
    messages.push_back(message);
    onGuiThread.push_back(std::this_thread::get_id() == m_guiThread);
    if (message == kEnd) m_dialog->EndDialog(static_cast<int>(wParam));
    if (onMessage) onMessage(message);
    return message == kAsk ? static_cast<LRESULT>(wParam * 2) : 0;
  }
  void OnClose() override {
    ++closes;
    DialogHandler::OnClose();
  }

  std::function<void(UINT)> onMessage;
  std::vector<UINT> messages;
  std::vector<bool> onGuiThread;
  int closes = 0;

 private:
  const std::thread::id m_guiThread = std::this_thread::get_id();
};

class QtApplicationTest : public testing::Test {
 protected:
  void OnShown(std::function<void(Dialog&)> drive) {
    application.SetDialogShownHook(
        [drive](const DialogTemplate&, Dialog& dialog, QWidget&) { drive(dialog); });
  }

  // Answers the first message box that opens by clicking `button`, after
  // `whileOpen` has seen it and returned true (it is asked again on every
  // turn of the event loop until then).
  void AnswerMessageBox(QMessageBox::StandardButton button,
                        std::function<bool(QMessageBox&)> whileOpen = nullptr) {
    auto* poll = new QTimer(&m_timerOwner);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, button, whileOpen] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || (whileOpen && !whileOpen(*box))) return;
      poll->stop();
      box->button(button)->click();
    });
    poll->start(0);
  }

  TestResources resources;
  QtApplication application{L"Lumarra M3100 VSS Client", resources.Lookup()};

 private:
  QObject m_timerOwner;
};

TEST_F(QtApplicationTest, SendFromAWorkerWaitsForTheHandlersAnswer) {
  MessageHandler handler;
  std::thread worker;
  LRESULT answer = 0;
  size_t handledWhenAnswered = 0;
  OnShown([&](Dialog&) {
    worker = std::thread([&] {
      answer = application.SendMessageToDialog(kAsk, 21, 0);
      handledWhenAnswered = handler.messages.size();
      application.PostMessageToDialog(kEnd, IDOK, 0);
    });
  });
  EXPECT_EQ(application.RunModal(kMainDialogTemplate, handler), IDOK);
  worker.join();
  EXPECT_EQ(answer, 42);
  EXPECT_EQ(handledWhenAnswered, 1u);
  EXPECT_EQ(handler.messages, (std::vector<UINT>{kAsk, kEnd}));
  EXPECT_EQ(handler.onGuiThread, (std::vector<bool>{true, true}));
}

TEST_F(QtApplicationTest, WithoutAMainDialogMessagesGoNowhere) {
  EXPECT_EQ(application.SendMessageToDialog(kAsk, 21, 0), 0);
  EXPECT_FALSE(application.PostMessageToDialog(kNote, 0, 0));
  LRESULT fromWorker = -1;
  std::thread([&] { fromWorker = application.SendMessageToDialog(kAsk, 21, 0); }).join();
  EXPECT_EQ(fromWorker, 0);
}

TEST_F(QtApplicationTest, OnlyTheFirstDialogIsTheMainOne) {
  MessageHandler mainHandler;
  MessageHandler aboutHandler;
  bool aboutRan = false;
  application.SetDialogShownHook([&](const DialogTemplate& shown, Dialog& dialog, QWidget&) {
    if (shown.id == kAboutDialogTemplate.id) {
      EXPECT_EQ(application.SendMessageToDialog(kAsk, 5, 0), 10);
      application.PostMessageToDialog(WM_CLOSE, 0, 0);
      dialog.EndDialog(IDOK);
      return;
    }
    EXPECT_EQ(application.RunModal(kAboutDialogTemplate, aboutHandler), IDOK);
    aboutRan = true;
  });
  // The posted close reaches the main dialog once the About box is gone.
  EXPECT_EQ(application.RunModal(kMainDialogTemplate, mainHandler), IDCANCEL);
  EXPECT_TRUE(aboutRan);
  EXPECT_EQ(mainHandler.messages, std::vector<UINT>{kAsk});
  EXPECT_EQ(mainHandler.closes, 1);
  EXPECT_TRUE(aboutHandler.messages.empty());
}

TEST_F(QtApplicationTest, MessageBoxesShowTheirTypesButtonsAndIcons) {
  struct BoxCase {
    UINT type;
    QMessageBox::StandardButton click;
    int answer;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
  };
  const BoxCase cases[] = {
      {MB_OK | MB_ICONERROR, QMessageBox::Ok, IDOK, QMessageBox::Critical, QMessageBox::Ok},
      {MB_YESNO | MB_ICONQUESTION, QMessageBox::Yes, IDYES, QMessageBox::Question,
       QMessageBox::Yes | QMessageBox::No},
      {MB_YESNO | MB_ICONWARNING, QMessageBox::No, IDNO, QMessageBox::Warning,
       QMessageBox::Yes | QMessageBox::No},
      {MB_OKCANCEL | MB_ICONINFORMATION, QMessageBox::Cancel, IDCANCEL, QMessageBox::Information,
       QMessageBox::Ok | QMessageBox::Cancel},
  };
  for (const BoxCase& row : cases) {
    SCOPED_TRACE(row.type);
    AnswerMessageBox(row.click, [&](QMessageBox& box) {
      EXPECT_EQ(box.windowTitle().toStdString(), "Lumarra M3100 VSS Client");
      EXPECT_EQ(box.text().toStdString(), "<b>Volume</b> E:\\ is busy");
      EXPECT_EQ(box.textFormat(), Qt::PlainText);
      EXPECT_EQ(box.icon(), row.icon);
      EXPECT_EQ(box.standardButtons(), row.buttons);
      return true;
    });
    EXPECT_EQ(application.ShowMessageBox(L"<b>Volume</b> E:\\ is busy", row.type), row.answer);
  }
}

TEST_F(QtApplicationTest, BoxFromAWorkerLeavesTheDialogHandlingEvents) {
  MessageHandler handler;
  std::thread worker;
  std::atomic<int> answer = 0;
  bool ownedByMainDialog = false;
  bool notedWhileOpen = false;
  bool posted = false;
  handler.onMessage = [&](UINT message) {
    if (message == kNote) notedWhileOpen = QApplication::activeModalWidget() != nullptr;
  };
  OnShown([&](Dialog& dialog) {
    AnswerMessageBox(QMessageBox::No,
                     [&, mainWindow = dynamic_cast<QWidget*>(&dialog)](QMessageBox& box) {
                       ownedByMainDialog = box.parentWidget() == mainWindow;
                       if (!posted) posted = application.PostMessageToDialog(kNote, 0, 0);
                       return notedWhileOpen;
                     });
    worker = std::thread([&] {
      answer = application.ShowMessageBox(L"Delete the snapshot?", MB_YESNO | MB_ICONQUESTION);
      application.PostMessageToDialog(kEnd, IDOK, 0);
    });
  });
  EXPECT_EQ(application.RunModal(kMainDialogTemplate, handler), IDOK);
  worker.join();
  EXPECT_EQ(answer, IDNO);
  EXPECT_TRUE(ownedByMainDialog);
  EXPECT_TRUE(notedWhileOpen);
  EXPECT_EQ(handler.messages, (std::vector<UINT>{kNote, kEnd}));
}

// Timer procs are plain functions, so what they see is kept here.
struct TimerLog {
  static inline QtApplication* application = nullptr;
  static inline std::vector<UINT_PTR> ticks;
  static inline UINT_PTR selfKilling = 0;
  static inline bool killedItself = false;
};

void CountTick(UINT_PTR timerId) { TimerLog::ticks.push_back(timerId); }

void TickThenKillOnThird(UINT_PTR timerId) {
  CountTick(timerId);
  if (std::count(TimerLog::ticks.begin(), TimerLog::ticks.end(), timerId) == 3) {
    TimerLog::killedItself = TimerLog::application->KillThreadTimer(timerId);
  }
}

TEST_F(QtApplicationTest, TimersRepeatUntilKilledEvenFromTheirOwnTick) {
  TimerLog::application = &application;
  TimerLog::ticks.clear();
  MessageHandler handler;
  UINT_PTR counting = 0;
  OnShown([&](Dialog& dialog) {
    TimerLog::selfKilling = application.SetThreadTimer(0, TickThenKillOnThird);
    counting = application.SetThreadTimer(0, CountTick);
    // Ends once the counting timer has ticked well past the other's end.
    auto* watch = new QTimer(dynamic_cast<QWidget*>(&dialog));
    QObject::connect(watch, &QTimer::timeout, watch, [&, watch] {
      if (std::count(TimerLog::ticks.begin(), TimerLog::ticks.end(), counting) < 10) return;
      watch->stop();
      EXPECT_TRUE(application.KillThreadTimer(counting));
      dialog.EndDialog(IDOK);
    });
    watch->start(0);
  });
  application.RunModal(kMainDialogTemplate, handler);
  EXPECT_NE(TimerLog::selfKilling, 0u);
  EXPECT_NE(counting, 0u);
  EXPECT_NE(counting, TimerLog::selfKilling);
  EXPECT_TRUE(TimerLog::killedItself);
  EXPECT_EQ(std::count(TimerLog::ticks.begin(), TimerLog::ticks.end(), TimerLog::selfKilling), 3);
  EXPECT_FALSE(application.KillThreadTimer(TimerLog::selfKilling));
  EXPECT_FALSE(application.KillThreadTimer(counting));
  // A killed timer stays silent however long the loop runs on.
  const size_t ticksAfterKill = TimerLog::ticks.size();
  QCoreApplication::processEvents();
  EXPECT_EQ(TimerLog::ticks.size(), ticksAfterKill);
}

}  // namespace
}  // namespace vosk::ui
