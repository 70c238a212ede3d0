#include "ui/qt/qt_widget_access.h"

#include <QDir>
#include <QFileInfo>
#include <QPixmap>

#include "ui/qt/qt_dialog.h"

namespace vosk::ui {

QWidget* ControlWidget(Dialog& dialog, int id) {
  auto* qtDialog = dynamic_cast<QtDialog*>(&dialog);
  return qtDialog != nullptr ? qtDialog->ControlWidget(id) : nullptr;
}

QWidget* FolderPickerWidget(QWidget& picker, FolderPickerPart part) {
  return picker.findChild<QWidget*>(FolderPickerObjectName(part));
}

bool SaveScreenshot(QWidget& window, const std::string& path) {
  const QString file = QString::fromStdString(path);
  if (!QDir().mkpath(QFileInfo(file).absolutePath())) return false;
  return window.grab().save(file, "PNG");
}

}  // namespace vosk::ui
