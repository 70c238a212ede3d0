#include "ui/win32/win32_folder_picker.h"

#include <commdlg.h>
#include <dlgs.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "ui/win32/window_placement.h"
#include "ui/win32/window_text.h"

namespace vosk::ui {
namespace {

// No file name has two dots after a star's match and no extension, so the
// list shows folders only.
constexpr wchar_t kFoldersOnly[] = L"*..*";
constexpr wchar_t kPickerProperty[] = L"Vosk.FolderPicker";
constexpr int kFolderEditId = 102;

struct PickerState {
  FolderPickerHandler& handler;
  std::wstring title;
  WNDPROC previousProc = nullptr;
  // A child of the dialog window, so destroyed with it.
  HWND folderEdit = nullptr;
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

// A control's rectangle in its dialog's client coordinates; empty when the
// layout has no such control.
RECT ControlRect(HWND dialog, HWND control) {
  RECT rect{};
  if (control == nullptr || !GetWindowRect(control, &rect)) return RECT{};
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

void MoveControl(HWND control, int left, int top, int width, int height) {
  SetWindowPos(control, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK SelectFolderWndProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = static_cast<PickerState*>(GetPropW(dialog, kPickerProperty));
  if (state == nullptr) return DefWindowProcW(dialog, message, wParam, lParam);
  const WNDPROC previous = state->previousProc;
  // A click on "Select" or the Enter key; the dialog itself would take the
  // field as a file name.
  if (message == WM_COMMAND && LOWORD(wParam) == IDOK && HIWORD(wParam) == 0) {
    if (state->handler.OnSelect(WindowText(state->folderEdit),
                                CommonDialogText(dialog, CDM_GETFOLDERPATH))) {
      state->accepted = true;
      EndDialog(dialog, IDOK);
    }
    return 0;
  }
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    RemovePropW(dialog, kPickerProperty);
  }
  return CallWindowProcW(previous, dialog, message, wParam, lParam);
}

// The file-name field gives way to a folder field below it, the OK button
// moves beside Cancel and reads "Select", the list grows down to the
// buttons, and the file-type controls go.
void OnInitDone(HWND dialog, PickerState& state) {
  HWND fileNameEdit = GetDlgItem(dialog, edt1);
  const bool hasFileNameEdit = fileNameEdit != nullptr;
  HWND ok = GetDlgItem(dialog, IDOK);
  const RECT okRect = ControlRect(dialog, ok);
  const RECT cancelRect = ControlRect(dialog, GetDlgItem(dialog, IDCANCEL));
  MoveControl(ok, cancelRect.left - Width(okRect) - 4, cancelRect.top, Width(okRect),
              Height(okRect));

  HWND list = GetDlgItem(dialog, lst1);
  const RECT listRect = ControlRect(dialog, list);
  MoveControl(list, listRect.left, listRect.top, Width(listRect),
              std::abs(listRect.top - cancelRect.top + 45) + 25);

  SendMessageW(dialog, CDM_SETCONTROLTEXT, IDOK, reinterpret_cast<LPARAM>(L"Select"));
  SetWindowTextW(dialog, state.title.c_str());

  SetPropW(dialog, kPickerProperty, &state);
  state.previousProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SelectFolderWndProc)));

  SendMessageW(dialog, CDM_SETCONTROLTEXT, stc3, reinterpret_cast<LPARAM>(L"Folder name"));
  HWND label = GetDlgItem(dialog, stc3);
  const RECT labelRect = ControlRect(dialog, label);
  MoveControl(label, labelRect.left, labelRect.top + (hasFileNameEdit ? 12 : 4),
              Width(labelRect) + 20, Height(labelRect));

  const int hiddenId = hasFileNameEdit ? edt1 : cmb13;
  const int offset = hasFileNameEdit ? 30 : 26;
  const RECT hiddenRect = ControlRect(dialog, GetDlgItem(dialog, hiddenId));
  SendMessageW(dialog, CDM_HIDECONTROL, static_cast<WPARAM>(hiddenId), 0);

  const RECT field{labelRect.left, hiddenRect.top + offset, hiddenRect.right - 70,
                   hiddenRect.bottom + offset};
  const auto module = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(dialog, GWLP_HINSTANCE));
  state.folderEdit = CreateWindowExW(
      0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, field.left, field.top,
      Width(field), Height(field), dialog,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFolderEditId)), module, nullptr);
  if (state.folderEdit != nullptr) {
    SendMessageW(state.folderEdit, WM_SETFONT,
                 static_cast<WPARAM>(SendDlgItemMessageW(dialog, cmb2, WM_GETFONT, 0, 0)), TRUE);
    SetWindowLongPtrW(state.folderEdit, GWL_EXSTYLE,
                      GetWindowLongPtrW(state.folderEdit, GWL_EXSTYLE) | WS_EX_CLIENTEDGE);
    // Right after the list in the tab order, with the new frame drawn.
    SetWindowPos(state.folderEdit, list, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }

  SendMessageW(dialog, CDM_HIDECONTROL, stc2, 0);
  SendMessageW(dialog, CDM_HIDECONTROL, cmb1, 0);
  CentreWindow(dialog);
}

// The field follows the folder browsed, so "Select" takes it unless typed
// over.
void OnFolderChange(HWND dialog, const PickerState& state) {
  if (!IsWindow(dialog) || state.folderEdit == nullptr) return;
  SetWindowTextW(state.folderEdit, CommonDialogText(dialog, CDM_GETFOLDERPATH).c_str());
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
  if (notice->hdr.code == CDN_FOLDERCHANGE) OnFolderChange(dialog, *state);
  return FALSE;
}

}  // namespace

int RunWin32FolderPicker(HWND owner, const std::wstring& title, FolderPickerHandler& handler) {
  PickerState state{handler, title};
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
