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

QAbstractButton* ButtonWithText(QWidget& window, const QString& text) {
  for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
    if (button->text() == text && button->isVisible()) return button;
  }
  return nullptr;
}

// Pressed once this look has returned: what the press starts may open a
// modal window of its own, which a later look must be free to answer.
void Press(QAbstractButton* button) {
  if (button != nullptr) QTimer::singleShot(0, button, &QAbstractButton::click);
}

}  // namespace

ModalAnswerer::ModalAnswerer(Transcript& transcript) : m_transcript(transcript) {
  m_timer.setInterval(20);
  QObject::connect(&m_timer, &QTimer::timeout, [this] { Look(); });
  m_timer.start();
}

void ModalAnswerer::Plan(PlannedAnswer answer) { m_planned.push_back(std::move(answer)); }

void ModalAnswerer::Look() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == nullptr) return;
  const bool isBox = box != nullptr;
  const bool isPicker = !isBox && modal->windowTitle() == QStringLiteral("Select folder");
  if (!isBox && !isPicker) return;  // the tour's own dialogs answer themselves
  for (const QPointer<QWidget>& answered : m_answered) {
    if (answered == modal) return;
  }
  m_answered.emplace_back(modal);

  if (isBox) {
    m_transcript.Line(L"  box [" + box->windowTitle().toStdWString() + L"]: " +
                      box->text().toStdWString());
  } else {
    m_transcript.Line(L"  folder picker [" + modal->windowTitle().toStdWString() + L"]");
  }
  const PlannedAnswer::Kind kind =
      isBox ? PlannedAnswer::Kind::kBox : PlannedAnswer::Kind::kFolderPicker;
  if (m_planned.empty() || m_planned.front().kind != kind) {
    ++m_unplanned;
    m_transcript.Line(L"  (not planned: closed)");
    modal->close();
    return;
  }
  const PlannedAnswer planned = m_planned.front();
  m_planned.pop_front();
  if (!planned.screenshot.empty()) m_transcript.Shot(*modal, planned.screenshot);
  if (isPicker) {
    if (auto* field = qobject_cast<QLineEdit*>(
            ui::FolderPickerWidget(*modal, ui::FolderPickerPart::kFolderName))) {
      field->setText(QString::fromStdWString(planned.answer));
    }
    m_transcript.Line(L"  typed \"" + planned.answer + L"\", pressed Select");
    Press(qobject_cast<QAbstractButton*>(
        ui::FolderPickerWidget(*modal, ui::FolderPickerPart::kSelect)));
    return;
  }
  m_transcript.Line(L"  pressed " + planned.answer);
  QAbstractButton* button = ButtonWithText(*modal, QString::fromStdWString(planned.answer));
  if (button == nullptr) {
    ++m_unplanned;
    modal->close();
    return;
  }
  Press(button);
}

}  // namespace vosk::tour
