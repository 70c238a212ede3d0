// The Qt application across threads: messages sent and posted to the main
// dialog from a worker thread, message boxes shown from the GUI thread
// (which block the dialog) and from a worker (which leave the operator
// using it), thread timers, and which dialog is the main one.
#include "ui/qt/qt_application.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "client/ui/dialog_templates.h"
#include "ui/qt/qt_test_resources.h"
#include "ui/qt/qt_widget_access.h"

namespace vosk::ui {
namespace {

using client::kAboutDialogTemplate;
using client::kMainDialogTemplate;

constexpr UINT kAsk = WM_USER + 1;
constexpr UINT kNote = WM_USER + 2;
constexpr UINT kEnd = WM_USER + 9;  // ends the dialog with wParam

std::string ScreenshotPath(const char* name) {
  return std::string(VOSK_SCREENSHOT_DIR) + "/" + name + ".png";
}

// Answers kAsk with twice its wParam, records where each message ran, and
// ends on kEnd.
class MessageHandler : public DialogHandler {
 public:
  bool OnInitDialog(Dialog&) override { return true; }
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM) override {
    messages.push_back(message);
    onGuiThread.push_back(std::this_thread::get_id() == m_guiThread);
    if (message == kEnd) m_dialog->EndDialog(static_cast<int>(wParam));
    return message == kAsk ? static_cast<LRESULT>(wParam * 2) : 0;
  }
  void OnClose() override {
    ++closes;
    DialogHandler::OnClose();
  }

  std::vector<UINT> messages;
  std::vector<bool> onGuiThread;
  int closes = 0;

 private:
  const std::thread::id m_guiThread = std::this_thread::get_id();
};

// Reacts to the Create button as the client does: records the command and
// disables the button.
class CreateHandler : public MessageHandler {
 public:
  void OnCommand(int id, int notifyCode) override {
    commands.push_back(id);
    if (id == IDC_CREATE) m_dialog->EnableControl(IDC_CREATE, false);
    MessageHandler::OnCommand(id, notifyCode);
  }

  std::vector<int> commands;
};

// A left click on `control` as the platform delivers an operator's to its
// window: a modal window that blocks that window swallows it.
void ClickThroughItsWindow(QWidget& control) {
  QWidget& window = *control.window();
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                    control.mapTo(&window, control.rect().center()));
}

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
      QMessageBox* box = OpenMessageBox();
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

TEST_F(QtApplicationTest, BoxOfTheGuiThreadBlocksTheDialog) {
  CreateHandler handler;
  bool sawBox = false;
  OnShown([&](Dialog& dialog) {
    AnswerMessageBox(QMessageBox::Ok, [&](QMessageBox& box) {
      sawBox = true;
      EXPECT_EQ(box.parentWidget(), dynamic_cast<QWidget*>(&dialog));
      EXPECT_EQ(QApplication::activeModalWidget(), &box);
      ClickThroughItsWindow(*ControlWidget(dialog, IDC_CREATE));
      return true;
    });
    EXPECT_EQ(application.ShowMessageBox(L"No volume selected.", MB_OK), IDOK);
    dialog.EndDialog(IDOK);
  });
  EXPECT_EQ(application.RunModal(kMainDialogTemplate, handler), IDOK);
  EXPECT_TRUE(sawBox);
  EXPECT_TRUE(handler.commands.empty()) << "the box took the click";
}

TEST_F(QtApplicationTest, BoxFromAWorkerLeavesTheDialogUsable) {
  CreateHandler handler;
  std::thread worker;
  std::atomic<int> answer = 0;
  bool sawBox = false;
  OnShown([&](Dialog& dialog) {
    QWidget& window = dynamic_cast<QWidget&>(dialog);
    AnswerMessageBox(QMessageBox::Ok, [&](QMessageBox& box) {
      sawBox = true;
      EXPECT_EQ(box.parentWidget(), nullptr);
      EXPECT_EQ(box.windowModality(), Qt::NonModal);
      EXPECT_EQ(box.text().toStdString(), "The operation failed: Access is denied.");
      EXPECT_EQ(QApplication::activeModalWidget(), &window) << "the dialog, not the box";
      // The operator presses Create while the box is open; the dialog reacts.
      ClickThroughItsWindow(*ControlWidget(dialog, IDC_CREATE));
      EXPECT_EQ(handler.commands, std::vector<int>{IDC_CREATE});
      EXPECT_FALSE(dialog.IsControlEnabled(IDC_CREATE));
      EXPECT_TRUE(SaveScreenshot({&window, &box}, ScreenshotPath("worker-box-over-main-dialog")));
      return true;
    });
    worker = std::thread([&] {
      answer = application.ShowMessageBox(L"The operation failed: Access is denied.",
                                          MB_OK | MB_ICONERROR);
      application.PostMessageToDialog(kEnd, IDOK, 0);
    });
  });
  EXPECT_EQ(application.RunModal(kMainDialogTemplate, handler), IDOK);
  worker.join();
  EXPECT_TRUE(sawBox);
  EXPECT_EQ(answer, IDOK);
  EXPECT_EQ(handler.messages, std::vector<UINT>{kEnd});
}

TEST_F(QtApplicationTest, AWorkersBoxClosedAnswersItsEscapeButton) {
  const struct {
    UINT type;
    int answer;
  } cases[] = {{MB_OK, IDOK}, {MB_YESNO | MB_ICONQUESTION, IDNO}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.type);
    std::atomic<int> answer = 0;
    std::thread worker(
        [&] { answer = application.ShowMessageBox(L"Closed unanswered", row.type); });
    QMessageBox* box = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (box = OpenMessageBox()) != nullptr; }));
    if (box != nullptr) box->close();
    // The answer reaches the worker from the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer != 0; }));
    worker.join();
    EXPECT_EQ(answer, row.answer);
  }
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
