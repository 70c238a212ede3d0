// One live dialog of the Win32 backend: the window the dialog manager made
// from the in-memory template, serving the handler's calls on its controls
// by id, and the dialog procedure that turns the window's messages into the
// handler's: WM_INITDIALOG, WM_COMMAND, list views' state changes, the
// appended system menu items, the close message, WM_DESTROY, painting, the
// drag icon query, the controls' context menus and the dialog's own
// messages (WM_USER and up).
//
// Threading: the dialog thread only. Other threads reach the dialog through
// its window's message queue (PostMessageW, SendMessageW), which the
// platform delivers on this thread.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ui/dialog.h"
#include "ui/win32/win32_list_view.h"

namespace vosk::ui {

class Win32Dialog final : public Dialog {
 public:
  // `published`, when given, receives the window as soon as it exists (before
  // OnInitDialog), so messages can be carried to it from then on.
  Win32Dialog(const DialogTemplate& dialogTemplate, DialogHandler& handler, HINSTANCE module,
              std::atomic<HWND>* published);
  Win32Dialog(const Win32Dialog&) = delete;
  Win32Dialog& operator=(const Win32Dialog&) = delete;

  // The dialog procedure; DialogBoxParamW's init parameter is the
  // Win32Dialog.
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  const DialogTemplate& Template() const override { return m_template; }
  void EndDialog(int result) override;
  void SetIcon(int iconId) override;
  void AppendSystemMenuItem(UINT commandId, const std::wstring& text) override;
  void AppendContextMenuItem(int controlId, int commandId, const std::wstring& text) override;
  void EnableControl(int id, bool enable) override;
  bool IsControlEnabled(int id) const override;
  void SetControlText(int id, const std::wstring& text) override;
  std::wstring ControlText(int id) const override;
  void SetChecked(int id, bool checked) override;
  bool IsChecked(int id) const override;
  int ComboSelection(int id) const override;
  void SetComboSelection(int id, int index) override;
  void SetTimePickerFormat(int id, const std::wstring& format) override;
  void SetTimePickerTime(int id, const SYSTEMTIME& time) override;
  SYSTEMTIME TimePickerTime(int id) const override;
  ListView& List(int id) override;
  bool IsIconic() const override;
  SIZE ClientSize() const override;
  SIZE SystemIconSize() const override;
  void DrawIconAt(int iconId, int x, int y) override;

 private:
  struct MenuItem {
    int commandId;
    std::wstring text;
  };

  // A paint begun by the first drawing call of OnPaint and ended after it.
  struct Painting {
    PAINTSTRUCT paint{};
    bool begun = false;
  };

  INT_PTR OnInitDialog(HWND window);
  INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR OnNotify(const NMHDR& header);
  INT_PTR OnContextMenu(HWND control, LPARAM screenPoint);
  INT_PTR OnPaint();
  INT_PTR OnQueryDragIcon();
  // The control `id` when the template gives it that kind, else nullptr.
  HWND ControlOfKind(int id, ControlKind kind) const;
  HWND Control(int id) const;

  const DialogTemplate& m_template;
  DialogHandler& m_handler;
  const HINSTANCE m_module;
  std::atomic<HWND>* const m_published;
  HWND m_window = nullptr;
  std::map<int, std::unique_ptr<Win32ListView>> m_lists;
  std::unique_ptr<Win32ListView> m_absentList;
  std::set<UINT> m_systemMenuItems;
  std::map<int, std::vector<MenuItem>> m_contextMenus;
  std::map<int, bool> m_menuItemEnabled;
  Painting* m_painting = nullptr;
};

}  // namespace vosk::ui
