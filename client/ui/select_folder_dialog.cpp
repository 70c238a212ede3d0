/*
 * Checks the folder picker's choice and keeps the accepted folder in one file-wide string that
 * GetSelectedPath returns. A later acceptance by any picker replaces it, and a refused choice
 * leaves the previous value in place. OnSelect returns true only after storing a path.
 */
#include "client/ui/select_folder_dialog.h"

#include "vosk_platform.h"

namespace vosk::client {
namespace {

std::wstring chosenPath;

// _waccess with mode 0 tests existence only, so a file passes too.
bool PathExists(const std::wstring& path) { return _waccess(path.c_str(), 0) == 0; }

}  // namespace

std::wstring CSelectFolderDialog::GetSelectedPath() { return chosenPath; }

bool CSelectFolderDialog::OnSelect(const std::wstring& folderText,
                                   const std::wstring& currentFolder) {
  std::wstring path = folderText.empty() ? currentFolder : folderText;
  // A network path too: the folder must be local.
  if (path.find(L"\\\\") != std::wstring::npos) {
    m_application.ShowMessageBox(L"Invalid Folder", MB_OK | MB_ICONERROR);
    return false;
  }
  // At most one trailing backslash is removed before the existence check, and exactly one is added
  // back when the path is stored.
  if (!path.empty() && path.back() == L'\\') path.pop_back();
  if (!PathExists(path)) {
    const std::wstring question =
        path + L"\n\nThis path does not exist. Do you want to create it?";
    if (m_application.ShowMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES) return false;
    (void)SHCreateDirectoryExW(nullptr, (path + L"\\").c_str(), nullptr);
    if (!PathExists(path)) {
      m_application.ShowMessageBox(L"Could not create folder:\n" + path, MB_OK);
      return false;
    }
  }
  chosenPath = path + L"\\";
  return true;
}

}  // namespace vosk::client
