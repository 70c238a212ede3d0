// The Qt application with the client's dialogs: messages without a main
// dialog, which dialog is the main one, message boxes shown from the GUI
// thread (which block the dialog) and from a worker (which leave the
// operator using it). What every backend does alike (sends from a worker,
// timers, what a closed box answers) is in the dialog layer's contract.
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
#include "ui/qt/testing/qt_test_resources.h"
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

// Answers kAsk with twice its wParam, records each message, and ends on
// kEnd.
class MessageHandler : public DialogHandler {
 public:
  bool OnInitDialog(Dialog&) override { return true; }
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM) override {
    messages.push_back(message);
    if (message == kEnd) m_dialog->EndDialog(static_cast<int>(wParam));
    return message == kAsk ? static_cast<LRESULT>(wParam * 2) : 0;
  }
  void OnClose() override {
    ++closes;
    DialogHandler::OnClose();
  }

  std::vector<UINT> messages;
  int closes = 0;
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

}  // namespace
}  // namespace vosk::ui
