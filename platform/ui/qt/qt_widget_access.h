// What tests and the demo use to reach into a running Qt dialog from a
// QtApplication::DialogShownHook: the widget behind a control id, to drive
// it with QTest or read it, and a picture of windows as a PNG file; and
// into a running folder picker from a FolderPickerShownHook: its parts;
// and the message box open now, a worker's one included.
//
// Threading: the GUI thread only.
#pragma once

#include <QMessageBox>
#include <QWidget>
#include <string>
#include <vector>

#include "ui/dialog.h"
#include "ui/qt/qt_folder_picker.h"

namespace vosk::ui {

// The widget of control `id` in a dialog the Qt backend made; nullptr for
// another backend's dialog or an id it lacks. List views are QTableWidgets,
// time pickers QDateTimeEdits, combo boxes QComboBoxes, static texts and
// icons QLabels.
QWidget* ControlWidget(Dialog& dialog, int id);

// The widget of `part` in a folder picker the Qt backend shows (the kinds
// are listed at FolderPickerPart); nullptr for another window.
QWidget* FolderPickerWidget(QWidget& picker, FolderPickerPart part);

// The first message box shown now, whichever its owner and modality (a
// worker's box is modal to nothing, so no modal look finds it); nullptr
// when none is.
QMessageBox* OpenMessageBox();

// `window` as it is drawn now, saved as a PNG at `path` (its directory is
// made when missing); false when it could not be written.
[[nodiscard]] bool SaveScreenshot(QWidget& window, const std::string& path);
// The same of several windows in one picture that just holds them, each
// where it stands on the screen and each over those before it.
[[nodiscard]] bool SaveScreenshot(const std::vector<QWidget*>& windows, const std::string& path);

}  // namespace vosk::ui
