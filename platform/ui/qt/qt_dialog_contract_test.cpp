// The Qt backend under the dialog layer's contract (dialog_contract.h): its
// dialogs run in their modal loops on Qt's offscreen platform, and the
// operator's clicks and box answers are mouse clicks on the widgets.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "ui/qt/qt_application.h"
#include "ui/qt/qt_widget_access.h"
#include "ui/qt/testing/qt_test_resources.h"
#include "ui/testing/dialog_contract.h"

namespace vosk::ui {
namespace {

// Turns a dialog-layer answer into the box's standard button; any answer other than IDYES, IDNO or
// IDCANCEL falls to Ok, so IDOK clicks Ok.
QMessageBox::StandardButton ButtonFor(int answer) {
  switch (answer) {
    case IDYES:
      return QMessageBox::Yes;
    case IDNO:
      return QMessageBox::No;
    case IDCANCEL:
      return QMessageBox::Cancel;
    default:
      return QMessageBox::Ok;
  }
}

// The shared contract run on QtApplication; m_timerOwner parents the box-polling timers, so a poll
// still waiting is deleted with the backend.
class QtBackend final : public DialogBackend {
 public:
  Application& application() override { return m_application; }

  // The hook calls `drive` once the dialog is shown, from inside RunModal's modal loop; the result
  // is the dialog's end result.
  int Run(const DialogTemplate& dialogTemplate, DialogHandler& handler,
          const std::function<void(Dialog&)>& drive) override {
    m_application.SetDialogShownHook(
        [&drive](const DialogTemplate&, Dialog& dialog, QWidget&) { drive(dialog); });
    return m_application.RunModal(dialogTemplate, handler);
  }

  void Click(Dialog& dialog, int id) override {
    QTest::mouseClick(ControlWidget(dialog, id), Qt::LeftButton);
  }
  void ClickRow(Dialog& dialog, int listId, int row) override {
    ClickRowWith(dialog, listId, row, {});
  }
  void CtrlClickRow(Dialog& dialog, int listId, int row) override {
    ClickRowWith(dialog, listId, row, Qt::ControlModifier);
  }

  // Looks for the box on every turn of the event loop until one is open.
  void AnswerNextBox(int button) override {
    // start(0) fires the timer on each pass of the event loop, so the poll catches the box as soon
    // as it opens; deleteLater then removes it once it has answered.
    auto* poll = new QTimer(&m_timerOwner);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, button] {
      QMessageBox* box = OpenMessageBox();
      if (box == nullptr) return;
      poll->stop();
      poll->deleteLater();
      // An answer of 0 closes the box without pressing any of its buttons.
      if (button == 0) {
        box->close();
      } else {
        box->button(ButtonFor(button))->click();
      }
    });
    poll->start(0);
  }

  bool HandleEventsUntil(const std::function<bool()>& done,
                         std::chrono::milliseconds timeout) override {
    // qWaitFor handles events until `done` returns true or the timeout runs out, and returns
    // whether `done` became true.
    return QTest::qWaitFor(done, static_cast<int>(timeout.count()));
  }

 private:
  // The click goes to the viewport at the centre of the row's first cell, because a QTableWidget
  // takes its item clicks through its viewport; ASSERT_NE leaves this void function early when the
  // control is not a QTableWidget.
  static void ClickRowWith(Dialog& dialog, int listId, int row, Qt::KeyboardModifiers modifiers) {
    auto* list = qobject_cast<QTableWidget*>(ControlWidget(dialog, listId));
    ASSERT_NE(list, nullptr);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers,
                      list->visualItemRect(list->item(row, 0)).center());
  }

  TestResources m_resources;
  // m_resources is declared before m_application because members are built in declaration order
  // and this initializer uses its Lookup.
  QtApplication m_application{L"Lumarra M3100 VSS Client", m_resources.Lookup()};
  QObject m_timerOwner;
};

std::unique_ptr<DialogBackend> MakeQtBackend() { return std::make_unique<QtBackend>(); }

INSTANTIATE_TEST_SUITE_P(Qt, DialogContractTest,
                         testing::Values(BackendUnderTest{"Qt", &MakeQtBackend}));

}  // namespace
}  // namespace vosk::ui
