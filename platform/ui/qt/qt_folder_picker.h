// The Qt backend's folder picker: a dialog with a "Folder name" field and
// the buttons "Select" and "Cancel"; "Select" (or Enter) asks the shared
// handler, which decides whether the picker ends.
//
// Threading: the dialog thread only.
#pragma once

#include <QWidget>
#include <string>

#include "ui/application.h"

namespace vosk::ui {

// IDOK when the handler accepted a folder, IDCANCEL otherwise.
int RunQtFolderPicker(QWidget* owner, const std::wstring& title, FolderPickerHandler& handler);

}  // namespace vosk::ui
