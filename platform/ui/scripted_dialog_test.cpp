// The scripted backend: the dialog layer's contract (dialog_contract.h) run
// on it, with the test as the operator through its acts, and what it adds
// for logic tests: the note of calls naming no such control, the boxes it
// records.
#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "ui/scripted_application.h"
#include "ui/testing/dialog_contract.h"

namespace vosk::ui {
namespace {

// Adapts ScriptedApplication to the contract. Run hands the drive to the application as the script
// of the template's dialog id. The operator's acts go to the ScriptedDialog, and box answers go to
// the application's queue.
class ScriptedBackend final : public DialogBackend {
 public:
  Application& application() override { return m_application; }

  int Run(const DialogTemplate& dialogTemplate, DialogHandler& handler,
          const std::function<void(Dialog&)>& drive) override {
    // The script is registered before RunModal runs the dialog. The lambda passes the
    // ScriptedDialog on as the Dialog that the contract's drive expects.
    m_application.ScriptDialog(dialogTemplate.id,
                               [drive](ScriptedDialog& dialog) { drive(dialog); });
    return m_application.RunModal(dialogTemplate, handler);
  }

  void Click(Dialog& dialog, int id) override { Scripted(dialog).Click(id); }
  void ClickRow(Dialog& dialog, int listId, int row) override {
    Scripted(dialog).ScriptedList(listId).Click(row);
  }
  void CtrlClickRow(Dialog& dialog, int listId, int row) override {
    Scripted(dialog).ScriptedList(listId).CtrlClick(row);
  }
  void AnswerNextBox(int button) override {
    // The contract's 0, which closes the box without a button, becomes kBoxClosed; any other
    // value, such as IDYES, is queued as the answer itself.
    m_application.QueueBoxAnswers({button == 0 ? ScriptedApplication::kBoxClosed : button});
  }

  // Each round delivers the queued messages and fires every live timer
  // once, as a message loop would in turn.
  bool HandleEventsUntil(const std::function<bool()>& done,
                         std::chrono::milliseconds timeout) override {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      m_application.Pump();
      if (done()) return true;
      // The ids are collected before anything fires, so a tick that kills its own timer or sets a
      // new one does not change what this loop walks; a timer set during a round first fires in
      // the next round.
      std::vector<UINT_PTR> live;
      for (const auto& [id, timer] : m_application.timers) live.push_back(id);
      for (UINT_PTR id : live) m_application.Fire(id);
      // done is checked after the messages and again after the ticks, so a condition met by either
      // one ends the wait in the same round.
      if (done()) return true;
      std::this_thread::yield();
    }
    return false;
  }

 private:
  // The Dialog given to drive is the ScriptedDialog from Run's lambda, which is what makes this
  // downcast hold.
  static ScriptedDialog& Scripted(Dialog& dialog) { return static_cast<ScriptedDialog&>(dialog); }

  ScriptedApplication m_application;
};

std::unique_ptr<DialogBackend> MakeScriptedBackend() { return std::make_unique<ScriptedBackend>(); }

INSTANTIATE_TEST_SUITE_P(Scripted, DialogContractTest,
                         testing::Values(BackendUnderTest{"Scripted", &MakeScriptedBackend}));

constexpr int kButton = 10, kList = 11, kNoSuchId = 999;
constexpr std::array kControls = {
    ControlTemplate{kButton, ControlKind::kPushButton, L"&Go", {4, 4, 50, 14}, WS_TABSTOP},
    ControlTemplate{kList, ControlKind::kListView, L"", {4, 20, 80, 60}, LVS_REPORT},
};
constexpr DialogTemplate kTemplate = {
    960, L"Notes", {0, 0, 100, 90}, L"MS Shell Dlg", 8, DS_SETFONT | WS_CAPTION, 0, kControls};

// Calls on its dialog as a handler with wrong ids would make them.
class WrongIdHandler : public DialogHandler {
 public:
  bool OnInitDialog(Dialog& dialog) override {
    // The test expects three notes from these calls, each with the template's id 960 and the
    // control id the call named, in call order.
    dialog.List(kButton).InsertItem(0, L"x", 0, 0);
    dialog.SetControlText(kNoSuchId, L"text");
    dialog.IsChecked(kButton);
    dialog.List(kList).InsertItem(0, L"x", 0, 0);
    dialog.EnableControl(kButton, false);
    return true;
  }
};

TEST(ScriptedDialogTest, NotesEveryCallThatNamedNoSuchControl) {
  ScriptedApplication application;
  WrongIdHandler handler;
  application.RunModal(kTemplate, handler);
  EXPECT_EQ(application.NoSuchControls(),
            (std::vector<NoSuchControl>{{960, kButton}, {960, kNoSuchId}, {960, kButton}}));
}

TEST(ScriptedDialogTest, BoxesAreRecordedWithTheThreadThatAskedAndAnsweredFromTheQueue) {
  ScriptedApplication application;
  // Answers are taken in queue order, whichever thread asks. The first box gets IDNO. The worker's
  // OK/Cancel box gets kBoxClosed and so answers IDCANCEL. The third box finds the queue empty and
  // falls back to its first button, IDYES.
  application.QueueBoxAnswers({IDNO, ScriptedApplication::kBoxClosed});
  EXPECT_EQ(application.ShowMessageBox(L"first", MB_YESNO), IDNO);
  int fromWorker = 0;
  std::thread([&] { fromWorker = application.ShowMessageBox(L"second", MB_OKCANCEL); }).join();
  EXPECT_EQ(fromWorker, IDCANCEL);
  EXPECT_EQ(application.ShowMessageBox(L"third", MB_YESNO), IDYES) << "unqueued: the first button";
  const std::vector<ShownBox> boxes = application.Boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, L"first");
  // The boxes shown from the test's own thread count as from the dialog thread; the worker's box
  // does not.
  EXPECT_TRUE(boxes[0].fromDialogThread);
  EXPECT_EQ(boxes[1].type, static_cast<UINT>(MB_OKCANCEL));
  EXPECT_FALSE(boxes[1].fromDialogThread);
}

}  // namespace
}  // namespace vosk::ui
