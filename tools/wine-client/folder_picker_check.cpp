// Opens the folder picker as the Expose command does and, from a second
// thread, reads what the operator sees once it is laid out: "Select" four
// pixels left of Cancel, the "Folder name" field (id 102) in the look-in
// box's font following the browsed folder, the file-name and file-type
// controls hidden. Then types a folder and presses "Select", and checks
// that the handler got that text and the picker ended with IDOK. Saves the
// picker's picture when given a path for it. Prints one line per check;
// exits 0 when all pass.
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "ui/win32/win32_folder_picker.h"
#include "ui/win32/window_text.h"
#include "window_picture.h"

// The common dialogs' control ids need the platform's types first.
#include <dlgs.h>

namespace {

constexpr wchar_t kTitle[] = L"Select folder";
constexpr wchar_t kTypedFolder[] = L"C:\\picked\\deeper";
constexpr int kFolderEditId = 102;

std::atomic<int> failures{0};

void Check(bool passed, const char* what) {
  std::printf("%s: %s\n", what, passed ? "ok" : "WRONG");
  if (!passed) ++failures;
}

RECT ClientRectOf(HWND dialog, int id) {
  RECT rect{};
  GetWindowRect(GetDlgItem(dialog, id), &rect);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

bool Shown(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  return control != nullptr && (GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0;
}

class RecordingHandler final : public vosk::ui::FolderPickerHandler {
 public:
  bool OnSelect(const std::wstring& folderText, const std::wstring& currentFolder) override {
    m_folderText = folderText;
    m_currentFolder = currentFolder;
    return true;
  }
  std::wstring m_folderText;
  std::wstring m_currentFolder;
};

HWND WaitForPicker() {
  for (int attempt = 0; attempt < 300; ++attempt) {
    HWND dialog = FindWindowW(L"#32770", kTitle);
    if (dialog != nullptr && GetDlgItem(dialog, kFolderEditId) != nullptr) return dialog;
    Sleep(100);
  }
  return nullptr;
}

void Operate(const wchar_t* picturePath) {
  HWND dialog = WaitForPicker();
  Check(dialog != nullptr, "picker opened with its folder field");
  if (dialog == nullptr) return;
  // Let the first folder change reach the field.
  Sleep(500);
  const RECT ok = ClientRectOf(dialog, IDOK);
  const RECT cancel = ClientRectOf(dialog, IDCANCEL);
  std::printf("OK at %ld,%ld-%ld,%ld; Cancel at %ld,%ld-%ld,%ld\n", ok.left, ok.top, ok.right,
              ok.bottom, cancel.left, cancel.top, cancel.right, cancel.bottom);
  Check(ok.right == cancel.left - 4 && ok.top == cancel.top, "Select four pixels left of Cancel");
  Check(vosk::ui::WindowText(GetDlgItem(dialog, IDOK)) == L"Select", "OK reads Select");
  Check(vosk::ui::WindowText(GetDlgItem(dialog, stc3)) == L"Folder name", "label reads Folder name");
  HWND field = GetDlgItem(dialog, kFolderEditId);
  Check((GetWindowLongW(field, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) != 0, "field has a client edge");
  Check(SendMessageW(field, WM_GETFONT, 0, 0) == SendDlgItemMessageW(dialog, cmb2, WM_GETFONT, 0, 0),
        "field has the look-in box's font");
  Check(GetWindow(GetDlgItem(dialog, lst1), GW_HWNDNEXT) == field, "field follows the list in tab order");
  const std::wstring browsed = vosk::ui::WindowText(field);
  std::printf("field: %ls\n", browsed.c_str());
  Check(!browsed.empty(), "field shows the browsed folder");
  Check(!Shown(dialog, edt1) && !Shown(dialog, cmb13), "file-name field hidden");
  Check(!Shown(dialog, stc2) && !Shown(dialog, cmb1), "file-type controls hidden");
  if (picturePath != nullptr) {
    Check(vosk::wineclient::SaveWindowPicture(dialog, picturePath), "picture saved");
  }
  SetWindowTextW(field, kTypedFolder);
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, 0), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  RecordingHandler handler;
  std::thread operatorThread(Operate, argc > 1 ? argv[1] : nullptr);
  const int result = vosk::ui::RunWin32FolderPicker(nullptr, kTitle, handler);
  operatorThread.join();
  Check(result == IDOK, "picker ended with IDOK");
  Check(handler.m_folderText == kTypedFolder, "handler got the typed folder");
  std::printf("handler: '%ls' while browsing '%ls'\n", handler.m_folderText.c_str(),
              handler.m_currentFolder.c_str());
  return failures == 0 ? 0 : 1;
}
