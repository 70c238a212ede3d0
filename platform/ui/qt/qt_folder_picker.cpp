#include "ui/qt/qt_folder_picker.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vosk::ui {

int RunQtFolderPicker(QWidget* owner, const std::wstring& title, FolderPickerHandler& handler) {
  QDialog picker(owner);
  picker.setWindowTitle(QString::fromStdWString(title));
  auto* layout = new QVBoxLayout(&picker);
  layout->addWidget(new QLabel(QStringLiteral("Folder name"), &picker));
  auto* field = new QLineEdit(&picker);
  layout->addWidget(field);
  auto* buttons = new QDialogButtonBox(&picker);
  QPushButton* select = buttons->addButton(QStringLiteral("Select"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QDialogButtonBox::Cancel);
  select->setDefault(true);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &picker, &QDialog::reject);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &picker, [&] {
    if (handler.OnSelect(field->text().toStdWString(), std::wstring())) picker.accept();
  });
  return picker.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

}  // namespace vosk::ui
