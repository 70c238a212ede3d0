// The Win32 backend's folder picker: the platform's explorer-style open-file
// dialog with a hook. Its file-name field starts with a pattern no file
// matches, so only folders are listed. Once the dialog is laid out, the
// file-name field gives way to a "Folder name" field of our own (id 102)
// that follows each folder browsed, OK reads "Select" and asks the handler,
// and the file-type controls are hidden; the picker ends only when the
// handler accepts. The dialog window's procedure is replaced for the
// picker's life to catch OK before the dialog would take the field as a
// file name.
//
// Threading: the dialog thread only; one picker at a time on a thread.
#pragma once

#include <string>

#include "ui/application.h"

namespace vosk::ui {

// IDOK when the handler accepted a folder, IDCANCEL otherwise. `owner` may
// be null.
int RunWin32FolderPicker(HWND owner, const std::wstring& title, FolderPickerHandler& handler);

}  // namespace vosk::ui
