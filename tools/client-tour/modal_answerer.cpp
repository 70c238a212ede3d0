/*
 * A 20 ms timer looks for one window at a time: the active modal widget if it is a message box or
 * the folder picker, otherwise an open message box found among the windows. Each window is handled
 * once. It is logged, then matched by kind against the front of the plan queue, and answered by a
 * press deferred to the event loop. A window with no matching plan is closed and counted as
 * unplanned.
 */
#include "tools/client-tour/modal_answerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>

#include "tools/client-tour/transcript.h"
#include "ui/qt/qt_folder_picker.h"
#include "ui/qt/qt_widget_access.h"

namespace vosk::tour {
namespace {

// Matches only a visible button whose text is exactly the given one, mnemonic ampersand included,
// so "&Yes" and not "Yes".
QAbstractButton* ButtonWithText(QWidget& window, const QString& text) {
  for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
    if (button->text() == text && button->isVisible()) return button;
  }
  return nullptr;
}

// Pressed once this look has returned: what the press starts may open a
// modal window of its own, which a later look must be free to answer.
void Press(QAbstractButton* button) {
  // The zero-delay single shot takes the button as its context, so the click is dropped if the
  // button is destroyed first.
  if (button != nullptr) QTimer::singleShot(0, button, &QAbstractButton::click);
}

}  // namespace

// The timer fires in whatever event loop is spinning, including a modal window's own, which is how
// boxes running their own loops are still seen.
ModalAnswerer::ModalAnswerer(Transcript& transcript) : m_transcript(transcript) {
  m_timer.setInterval(20);
  QObject::connect(&m_timer, &QTimer::timeout, [this] { Look(); });
  m_timer.start();
}

void ModalAnswerer::Plan(PlannedAnswer answer) { m_planned.push_back(std::move(answer)); }

void ModalAnswerer::Look() {
  QWidget* window = QApplication::activeModalWidget();
  auto* box = qobject_cast<QMessageBox*>(window);
  // The picker is recognised by its window title alone.
  const bool isPicker = box == nullptr && window != nullptr &&
                        window->windowTitle() == QStringLiteral("Select folder");
  // A worker's box is modal to nothing: it is found among the windows. The
  // tour's own dialogs answer themselves.
  if (box == nullptr && !isPicker) window = box = ui::OpenMessageBox();
  if (window == nullptr) return;
  const bool isBox = box != nullptr;
  for (const QPointer<QWidget>& answered : m_answered) {
    if (answered == window) return;
  }
  m_answered.emplace_back(window);

  if (isBox) {
    m_transcript.Line(L"  box [" + box->windowTitle().toStdWString() + L"]: " +
                      box->text().toStdWString());
  } else {
    m_transcript.Line(L"  folder picker [" + window->windowTitle().toStdWString() + L"]");
  }
  const PlannedAnswer::Kind kind =
      isBox ? PlannedAnswer::Kind::kBox : PlannedAnswer::Kind::kFolderPicker;
  // With the plan empty or its front of the other kind, the window is closed and the plan left
  // untouched for later windows.
  if (m_planned.empty() || m_planned.front().kind != kind) {
    ++m_unplanned;
    m_transcript.Line(L"  (not planned: closed)");
    window->close();
    return;
  }
  const PlannedAnswer planned = m_planned.front();
  m_planned.pop_front();
  // The picture is taken before anything is typed or pressed, so it shows the window as it opened.
  if (!planned.screenshot.empty()) m_transcript.Shot(*window, planned.screenshot);
  if (isPicker) {
    if (auto* field = qobject_cast<QLineEdit*>(
            ui::FolderPickerWidget(*window, ui::FolderPickerPart::kFolderName))) {
      // If no field is found, nothing is typed, but Select is still pressed and the plan is used
      // up.
      field->setText(QString::fromStdWString(planned.answer));
    }
    m_transcript.Line(L"  typed \"" + planned.answer + L"\", pressed Select");
    Press(qobject_cast<QAbstractButton*>(
        ui::FolderPickerWidget(*window, ui::FolderPickerPart::kSelect)));
    return;
  }
  m_transcript.Line(L"  pressed " + planned.answer);
  QAbstractButton* button = ButtonWithText(*window, QString::fromStdWString(planned.answer));
  // "pressed" is already logged; a missing button closes the window and counts as unplanned, with
  // its plan used up.
  if (button == nullptr) {
    ++m_unplanned;
    window->close();
    return;
  }
  Press(button);
}

}  // namespace vosk::tour
