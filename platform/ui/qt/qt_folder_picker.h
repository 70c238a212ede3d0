// The Qt backend's folder picker: the platform's open-file dialog in its
// folder mode, over the host's Windows folders (see ui/host_folders.h). A
// "Look in" drop-down of the drive roots and the folder browsed with a
// button to go up, the folders of the browsed folder (a double click or
// Enter on one opens it), a "Folder name" field that takes the browsed
// folder's path whenever it changes and may be typed in, and the buttons
// "Select" (the default one) and "Cancel". "Select" asks the shared handler,
// which decides whether the picker ends.
//
// Threading: the dialog thread only.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "ui/application.h"

namespace vosk::ui {

// The picker's parts that tests and the demo reach with FolderPickerWidget
// (qt_widget_access.h).
enum class FolderPickerPart {
  kLookIn,           // QComboBox; each item's data is its folder's path
  kUp,               // QToolButton
  kFolderList,       // QListWidget; each item's text is a folder's name
  kFolderName,       // QLineEdit
  kFolderNameLabel,  // QLabel
  kSelect,           // QPushButton
  kCancel,           // QPushButton
};

// The object name the picker gives `part`.
QString FolderPickerObjectName(FolderPickerPart part);

// Called from the picker's event loop once it is shown, with its window; it
// may inspect, grab, drive and end it.
using FolderPickerShownHook = std::function<void(QWidget& picker)>;

// Runs the picker, owned by and modal to `owner` (may be null), with
// `title` as its caption, browsing from the system drive's root (the first
// drive's when that cannot be listed). IDOK when the handler accepted a
// folder, IDCANCEL otherwise.
int RunQtFolderPicker(QWidget* owner, const std::wstring& title, FolderPickerHandler& handler,
                      const FolderPickerShownHook& shown);

}  // namespace vosk::ui
