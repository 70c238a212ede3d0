/*
 * Gives tests and the demo access to a shown Qt dialog's control widgets, the folder picker's
 * parts and the open message box. It also saves PNG pictures of windows; both screenshot forms go
 * through one writer that makes the target directory first.
 */
#include "ui/qt/qt_widget_access.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>

#include "ui/qt/qt_dialog.h"

namespace vosk::ui {
namespace {

bool SavePng(const QPixmap& picture, const std::string& path) {
  const QString file = QString::fromStdString(path);
  // Creates every missing directory on the path; failure returns false before saving.
  if (!QDir().mkpath(QFileInfo(file).absolutePath())) return false;
  return picture.save(file, "PNG");
}

}  // namespace

QWidget* ControlWidget(Dialog& dialog, int id) {
  // Only dialogs built by the Qt backend are QtDialog, so any other dialog gives nullptr.
  auto* qtDialog = dynamic_cast<QtDialog*>(&dialog);
  return qtDialog != nullptr ? qtDialog->ControlWidget(id) : nullptr;
}

QWidget* FolderPickerWidget(QWidget& picker, FolderPickerPart part) {
  return picker.findChild<QWidget*>(FolderPickerObjectName(part));
}

bool SaveScreenshot(QWidget& window, const std::string& path) {
  return SavePng(window.grab(), path);
}

QMessageBox* OpenMessageBox() {
  // Boxes are checked in top-level widget order, so with several open the first visible one wins.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(window);
    if (box != nullptr && box->isVisible()) return box;
  }
  return nullptr;
}

bool SaveScreenshot(const std::vector<QWidget*>& windows, const std::string& path) {
  QRect bounds;
  for (QWidget* window : windows) {
    // The bounds are the union of each window's screen rectangle. A 200x100 window at (100,100)
    // and a 100x100 one at (250,150) give a 250x150 picture, with the second drawn at (150,50).
    bounds |= QRect(window->mapToGlobal(QPoint(0, 0)), window->size());
  }
  QPixmap picture(bounds.size());
  // Where no window is: the screen's background, not transparency.
  picture.fill(Qt::darkGray);
  {
    // The painter lives in its own scope, so painting ends before the pixmap is saved.
    QPainter painter(&picture);
    for (QWidget* window : windows) {
      painter.drawPixmap(window->mapToGlobal(QPoint(0, 0)) - bounds.topLeft(), window->grab());
    }
  }
  return SavePng(picture, path);
}

}  // namespace vosk::ui
