#include "ui/win32/win32_folder_picker.h"

#include <commdlg.h>
#include <dlgs.h>

#include <array>
#include <vector>

namespace vosk::ui {
namespace {

// No file name has two dots after a star's match and no extension, so the
// list shows folders only.
constexpr wchar_t kFoldersOnly[] = L"*..*";
constexpr wchar_t kPickerProperty[] = L"Vosk.FolderPicker";

struct PickerState {
  FolderPickerHandler& handler;
  WNDPROC originalProc = nullptr;
  bool accepted = false;
};

// The text a CDM_ message copies, grown until it fits; the message answers
// the length it needs, with the terminator, or a negative value on failure.
std::wstring CommonDialogText(HWND dialog, UINT message) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const auto needed = static_cast<int>(
        SendMessageW(dialog, message, buffer.size(), reinterpret_cast<LPARAM>(buffer.data())));
    if (needed < 0) return {};
    if (static_cast<size_t>(needed) <= buffer.size()) return std::wstring(buffer.data());
    buffer.resize(static_cast<size_t>(needed));
  }
}

bool IsAbsolute(const std::wstring& path) {
  return (path.size() >= 2 && path[1] == L':') || (!path.empty() && path[0] == L'\\');
}

// The field as the handler reads it: empty for the folder browsed, a path
// relative to it completed.
std::wstring FolderText(HWND dialog, const std::wstring& currentFolder) {
  std::wstring field = CommonDialogText(dialog, CDM_GETSPEC);
  if (field.empty() || field == kFoldersOnly) return {};
  if (IsAbsolute(field)) return field;
  std::wstring path = currentFolder;
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  return path + field;
}

LRESULT CALLBACK PickerWindowProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = static_cast<PickerState*>(GetPropW(dialog, kPickerProperty));
  if (state == nullptr) return DefWindowProcW(dialog, message, wParam, lParam);
  const WNDPROC original = state->originalProc;
  if (message == WM_COMMAND && LOWORD(wParam) == IDOK && HIWORD(wParam) == BN_CLICKED) {
    const std::wstring currentFolder = CommonDialogText(dialog, CDM_GETFOLDERPATH);
    if (state->handler.OnSelect(FolderText(dialog, currentFolder), currentFolder)) {
      state->accepted = true;
      // The dialog would refuse a folder as a file; it ends as cancelled and
      // the picker answers from `accepted`.
      return CallWindowProcW(original, dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
    }
    return 0;
  }
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
    RemovePropW(dialog, kPickerProperty);
  }
  return CallWindowProcW(original, dialog, message, wParam, lParam);
}

void OnInitDone(HWND dialog, PickerState& state) {
  SendMessageW(dialog, CDM_SETCONTROLTEXT, IDOK, reinterpret_cast<LPARAM>(L"Select"));
  SetPropW(dialog, kPickerProperty, &state);
  state.originalProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PickerWindowProc)));
}

// The field follows the folder browsed, so "Select" takes it unless typed
// over.
void OnFolderChange(HWND dialog) {
  const std::wstring folder = CommonDialogText(dialog, CDM_GETFOLDERPATH);
  SendMessageW(dialog, CDM_SETCONTROLTEXT, cmb13, reinterpret_cast<LPARAM>(folder.c_str()));
  SendMessageW(dialog, CDM_SETCONTROLTEXT, edt1, reinterpret_cast<LPARAM>(folder.c_str()));
}

UINT_PTR CALLBACK PickerHook(HWND hook, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    const auto* request = reinterpret_cast<const OPENFILENAMEW*>(lParam);
    SetWindowLongPtrW(hook, DWLP_USER, static_cast<LONG_PTR>(request->lCustData));
    return TRUE;
  }
  if (message != WM_NOTIFY) return FALSE;
  auto* state = reinterpret_cast<PickerState*>(GetWindowLongPtrW(hook, DWLP_USER));
  const auto* notice = reinterpret_cast<const OFNOTIFYW*>(lParam);
  // The hook is a child of the explorer dialog, which owns the controls.
  HWND dialog = GetParent(hook);
  if (state == nullptr || dialog == nullptr) return FALSE;
  if (notice->hdr.code == CDN_INITDONE) OnInitDone(dialog, *state);
  if (notice->hdr.code == CDN_FOLDERCHANGE) OnFolderChange(dialog);
  return FALSE;
}

}  // namespace

int RunWin32FolderPicker(HWND owner, const std::wstring& title, FolderPickerHandler& handler) {
  PickerState state{handler};
  std::array<wchar_t, MAX_PATH> file{};
  std::copy(std::begin(kFoldersOnly), std::end(kFoldersOnly), file.begin());
  OPENFILENAMEW request{};
  request.lStructSize = sizeof(request);
  request.hwndOwner = owner;
  request.lpstrFile = file.data();
  request.nMaxFile = static_cast<DWORD>(file.size());
  request.lpstrTitle = title.c_str();
  request.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
  request.lpfnHook = &PickerHook;
  request.lCustData = reinterpret_cast<LPARAM>(&state);
  (void)GetOpenFileNameW(&request);
  return state.accepted ? IDOK : IDCANCEL;
}

}  // namespace vosk::ui
