// CSelectFolderDialog: the folder picker of the Expose command. What its
// "Select" button does is decided here, for every backend: an empty field
// takes the folder being browsed, a double backslash is refused, a missing
// folder is created (with its parents) when the operator agrees, and the
// chosen folder is kept, with one final backslash, for GetSelectedPath.
//
// Threading: the dialog thread; one picker at a time, as the chosen path
// is shared by all.
#pragma once

#include <string>

#include "ui/application.h"

namespace vosk::client {

class CSelectFolderDialog final : public ui::FolderPickerHandler {
 public:
  CSelectFolderDialog(ui::Application& application, std::wstring title)
      : m_application(application), m_title(std::move(title)) {}

  // IDOK once a folder was confirmed; IDCANCEL otherwise.
  int DoModal() { return m_application.RunFolderPicker(m_title, *this); }

  bool OnSelect(const std::wstring& folderText, const std::wstring& currentFolder) override;

  // The folder last confirmed by any picker, ending with a backslash.
  static std::wstring GetSelectedPath();

 private:
  ui::Application& m_application;
  std::wstring m_title;
};

}  // namespace vosk::client
