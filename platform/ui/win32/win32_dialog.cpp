/*
 * Routes the dialog manager's messages for one dialog to its handler, and serves the handler's
 * control calls through the same window. DialogProc gets the Win32Dialog from DialogBoxParamW's
 * init parameter and keeps it in DWLP_USER. OnInitDialog publishes the window, wraps the
 * template's list views and fills its combo boxes before the handler's OnInitDialog runs. Control
 * accessors act only on ids the template lists, and on the kind it gives them, so other ids do
 * nothing. m_menuItemEnabled is shared by the context menus and EnableControl, and m_painting is
 * set only while OnPaint calls the handler.
 */
#include "ui/win32/win32_dialog.h"

#include <windowsx.h>

#include "ui/win32/win32_handles.h"
#include "ui/win32/window_placement.h"
#include "ui/win32/window_text.h"

namespace vosk::ui {
namespace {

// The dialog manager's own messages in the WM_USER range, which must reach
// its default handling rather than the handler.
bool IsDialogManagerMessage(UINT message) {
  return message == DM_GETDEFID || message == DM_SETDEFID || message == DM_REPOSITION;
}

// A dialog procedure hands back a message's answer through DWLP_MSGRESULT and returns TRUE to mark
// the message handled; returning the value itself would lose it for most messages.
INT_PTR Answer(HWND window, LRESULT result) {
  SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
  return TRUE;
}

}  // namespace

// m_absentList wraps no window; List returns it for unknown ids, so callers always get a
// reference.
Win32Dialog::Win32Dialog(const DialogTemplate& dialogTemplate, DialogHandler& handler,
                         HINSTANCE module, std::atomic<HWND>* published)
    : m_template(dialogTemplate),
      m_handler(handler),
      m_module(module),
      m_published(published),
      m_absentList(std::make_unique<Win32ListView>(nullptr, module)) {}

INT_PTR CALLBACK Win32Dialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Only WM_INITDIALOG carries the init parameter; storing it in DWLP_USER lets every later
  // message find the dialog.
  if (message == WM_INITDIALOG) {
    auto* dialog = reinterpret_cast<Win32Dialog*>(lParam);
    SetWindowLongPtrW(window, DWLP_USER, lParam);
    return dialog->OnInitDialog(window);
  }
  auto* dialog = reinterpret_cast<Win32Dialog*>(GetWindowLongPtrW(window, DWLP_USER));
  // Messages before WM_INITDIALOG (WM_SETFONT) find no dialog yet.
  if (dialog == nullptr) return FALSE;
  return dialog->Handle(message, wParam, lParam);
}

INT_PTR Win32Dialog::OnInitDialog(HWND window) {
  m_window = window;
  // Published before the handler's OnInitDialog, so posts and sends from other threads during its
  // init already reach the window.
  if (m_published != nullptr) *m_published = window;
  // A template placed at the origin appears over its owner, as the class
  // library's dialogs do; the handler may still place it elsewhere.
  if (m_template.rect.x == 0 && m_template.rect.y == 0) CentreWindow(window);
  for (const ControlTemplate& control : m_template.controls) {
    HWND made = GetDlgItem(window, control.id);
    if (made == nullptr) continue;
    // Wrappers exist only for list views the dialog manager actually made; a missing window is
    // skipped above.
    if (control.kind == ControlKind::kListView) {
      m_lists.emplace(control.id, std::make_unique<Win32ListView>(made, m_module));
    }
    // The dialog manager reads no list entries from a resource.
    if (control.kind == ControlKind::kComboBox) {
      for (const std::wstring_view item : control.items) {
        const std::wstring text(item);
        SendMessageW(made, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
      }
    }
  }
  // TRUE asks the dialog manager to set the default focus; FALSE means the handler set focus
  // itself.
  return m_handler.OnInitDialog(*this) ? TRUE : FALSE;
}

INT_PTR Win32Dialog::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      m_handler.OnCommand(LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_NOTIFY:
      return OnNotify(*reinterpret_cast<const NMHDR*>(lParam));
    case WM_SYSCOMMAND:
      // The low four bits of a system command are the system's own, so both sides are masked with
      // 0xFFF0; an id 0x0113 is stored and matched as 0x0110. Unlisted commands return FALSE and
      // get the default handling (move, close, …).
      if (!m_systemMenuItems.contains(static_cast<UINT>(wParam & 0xFFF0))) return FALSE;
      m_handler.OnSysCommand(static_cast<UINT>(wParam));
      return TRUE;
    case WM_CONTEXTMENU:
      return OnContextMenu(reinterpret_cast<HWND>(wParam), lParam);
    case WM_CLOSE:
      m_handler.OnClose();
      // Returning TRUE stops the default handling, which would turn the close into an IDCANCEL
      // command; ending the dialog is left to the handler.
      return TRUE;
    case WM_DESTROY:
      m_handler.OnDestroy();
      // Cleared so posts fail and sends answer 0 once the window is going.
      if (m_published != nullptr) *m_published = nullptr;
      return FALSE;
    case WM_PAINT:
      return OnPaint();
    case WM_QUERYDRAGICON:
      return OnQueryDragIcon();
    default:
      break;
  }
  // WM_USER up to 0xC000 is the private range; 0xC000 and above are registered messages, which are
  // not passed on.
  if (message >= WM_USER && message < 0xC000 && !IsDialogManagerMessage(message)) {
    return Answer(m_window, m_handler.OnMessage(message, wParam, lParam));
  }
  return FALSE;
}

INT_PTR Win32Dialog::OnNotify(const NMHDR& header) {
  if (header.code != LVN_ITEMCHANGED) return FALSE;
  const int id = static_cast<int>(header.idFrom);
  // The sender must be the window the template makes a list view at that id; a notification from
  // anything else with that id is ignored.
  if (ControlOfKind(id, ControlKind::kListView) != header.hwndFrom) return FALSE;
  const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
  if ((change.uChanged & LVIF_STATE) == 0) return FALSE;
  // Only the states the facade reports; the control also reports others
  // (the image overlay, drop highlighting).
  constexpr UINT kReported = LVIS_SELECTED | LVIS_FOCUSED;
  // XOR keeps the changed bits; old LVIS_SELECTED and new LVIS_SELECTED plus an overlay bit leave
  // only the overlay bit, which the mask clears, so nothing is reported.
  if (((change.uOldState ^ change.uNewState) & kReported) == 0) return FALSE;
  m_handler.OnItemChanged(id, ItemChange{change.iItem, change.uOldState, change.uNewState});
  return Answer(m_window, 0);
}

INT_PTR Win32Dialog::OnContextMenu(HWND control, LPARAM screenPoint) {
  const auto items = m_contextMenus.find(GetDlgCtrlID(control));
  // The dialog's own window and controls without appended items fall through to the default
  // handling.
  if (control == m_window || items == m_contextMenus.end()) return FALSE;
  UniqueMenu menu(CreatePopupMenu());
  // With no menu the click is still taken as handled, so nothing is shown.
  if (!menu) return TRUE;
  for (const MenuItem& item : items->second) {
    // AppendContextMenuItem entered every listed command as enabled, so the lookup finds it;
    // EnableControl with the command id grays it here.
    const UINT grayed = m_menuItemEnabled[item.commandId] ? 0 : MF_GRAYED;
    AppendMenuW(menu.get(), MF_STRING | grayed, static_cast<UINT_PTR>(item.commandId),
                item.text.c_str());
  }
  POINT at{GET_X_LPARAM(screenPoint), GET_Y_LPARAM(screenPoint)};
  // From the keyboard (Shift+F10, the menu key) the point is -1, -1.
  if (screenPoint == -1) {
    RECT bounds{};
    GetWindowRect(control, &bounds);
    at = POINT{bounds.left, bounds.top};
  }
  // TPM_RETURNCMD returns the chosen id instead of posting WM_COMMAND, and 0 when the menu was
  // dismissed; the choice reaches the handler as a command with notification code 0.
  const int chosen =
      static_cast<int>(TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY,
                                      at.x, at.y, 0, m_window, nullptr));
  if (chosen != 0) m_handler.OnCommand(chosen, 0);
  return TRUE;
}

INT_PTR Win32Dialog::OnPaint() {
  // The Painting lives only for this call; m_painting is cleared before returning, so DrawIconAt
  // outside painting does nothing.
  Painting painting;
  m_painting = &painting;
  const bool painted = m_handler.OnPaint();
  m_painting = nullptr;
  if (painting.begun) EndPaint(m_window, &painting.paint);
  // When the handler drew nothing, no paint was begun and FALSE leaves painting and validation to
  // the default handling.
  return painted && painting.begun ? TRUE : FALSE;
}

INT_PTR Win32Dialog::OnQueryDragIcon() {
  // One of the few messages whose answer the dialog procedure returns
  // itself: DWLP_MSGRESULT is ignored for it. FALSE (no icon) leaves it to
  // the default handling.
  const int iconId = m_handler.OnQueryDragIcon();
  if (iconId == 0) return FALSE;
  return reinterpret_cast<INT_PTR>(LoadIconW(m_module, MAKEINTRESOURCEW(iconId)));
}

HWND Win32Dialog::Control(int id) const {
  // Before WM_INITDIALOG there is no window, so every control call is a no-op until then.
  if (m_window == nullptr || FindControl(m_template, id) == nullptr) return nullptr;
  return GetDlgItem(m_window, id);
}

HWND Win32Dialog::ControlOfKind(int id, ControlKind kind) const {
  const ControlTemplate* control = FindControl(m_template, id);
  if (control == nullptr || control->kind != kind || m_window == nullptr) return nullptr;
  return GetDlgItem(m_window, id);
}

void Win32Dialog::EndDialog(int result) {
  if (m_window != nullptr) ::EndDialog(m_window, result);
}

void Win32Dialog::SetIcon(int iconId) {
  // Icons loaded shared belong to the module and are never destroyed.
  const auto load = [&](int metricX, int metricY) {
    return reinterpret_cast<LPARAM>(LoadImageW(m_module, MAKEINTRESOURCEW(iconId), IMAGE_ICON,
                                               GetSystemMetrics(metricX), GetSystemMetrics(metricY),
                                               LR_SHARED));
  };
  SendMessageW(m_window, WM_SETICON, ICON_BIG, load(SM_CXICON, SM_CYICON));
  SendMessageW(m_window, WM_SETICON, ICON_SMALL, load(SM_CXSMICON, SM_CYSMICON));
}

void Win32Dialog::AppendSystemMenuItem(UINT commandId, const std::wstring& text) {
  HMENU menu = GetSystemMenu(m_window, FALSE);
  if (menu == nullptr) return;
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, commandId, text.c_str());
  // Stored masked, as Handle compares it.
  m_systemMenuItems.insert(commandId & 0xFFF0);
}

void Win32Dialog::AppendContextMenuItem(int controlId, int commandId, const std::wstring& text) {
  if (Control(controlId) == nullptr) return;
  m_contextMenus[controlId].push_back(MenuItem{commandId, text});
  // emplace keeps an existing entry, so a second item with the same command keeps its enabled
  // state.
  m_menuItemEnabled.emplace(commandId, true);
}

// An id may name a control, a context-menu command, or both; each is updated.
void Win32Dialog::EnableControl(int id, bool enable) {
  if (HWND control = Control(id)) EnableWindow(control, enable ? TRUE : FALSE);
  const auto item = m_menuItemEnabled.find(id);
  if (item != m_menuItemEnabled.end()) item->second = enable;
}

bool Win32Dialog::IsControlEnabled(int id) const {
  if (HWND control = Control(id)) return IsWindowEnabled(control) != FALSE;
  const auto item = m_menuItemEnabled.find(id);
  // An id that is neither a control nor a menu command reads as disabled.
  return item != m_menuItemEnabled.end() && item->second;
}

void Win32Dialog::SetControlText(int id, const std::wstring& text) {
  if (HWND control = Control(id)) SetWindowTextW(control, text.c_str());
}

std::wstring Win32Dialog::ControlText(int id) const {
  HWND control = Control(id);
  return control != nullptr ? WindowText(control) : std::wstring();
}

void Win32Dialog::SetChecked(int id, bool checked) {
  if (ControlOfKind(id, ControlKind::kCheckBox) == nullptr) return;
  CheckDlgButton(m_window, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

bool Win32Dialog::IsChecked(int id) const {
  if (ControlOfKind(id, ControlKind::kCheckBox) == nullptr) return false;
  return IsDlgButtonChecked(m_window, id) == BST_CHECKED;
}

int Win32Dialog::ComboSelection(int id) const {
  HWND combo = ControlOfKind(id, ControlKind::kComboBox);
  // Non-combo ids answer CB_ERR, the same value a combo box with no selection gives.
  if (combo == nullptr) return CB_ERR;
  return static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
}

void Win32Dialog::SetComboSelection(int id, int index) {
  if (HWND combo = ControlOfKind(id, ControlKind::kComboBox)) {
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  }
}

void Win32Dialog::SetTimePickerFormat(int id, const std::wstring& format) {
  if (HWND picker = ControlOfKind(id, ControlKind::kTimePicker)) {
    SendMessageW(picker, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(format.c_str()));
  }
}

void Win32Dialog::SetTimePickerTime(int id, const SYSTEMTIME& time) {
  if (HWND picker = ControlOfKind(id, ControlKind::kTimePicker)) {
    SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&time));
  }
}

SYSTEMTIME Win32Dialog::TimePickerTime(int id) const {
  SYSTEMTIME time{};
  HWND picker = ControlOfKind(id, ControlKind::kTimePicker);
  if (picker == nullptr) return time;
  // The picker answers GDT_NONE when it holds no time, and the caller then gets an all-zero
  // SYSTEMTIME.
  if (SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time)) != GDT_VALID) {
    return SYSTEMTIME{};
  }
  return time;
}

ListView& Win32Dialog::List(int id) {
  const auto list = m_lists.find(id);
  return list != m_lists.end() ? static_cast<ListView&>(*list->second) : *m_absentList;
}

bool Win32Dialog::IsIconic() const { return m_window != nullptr && ::IsIconic(m_window); }

SIZE Win32Dialog::ClientSize() const {
  RECT client{};
  if (m_window != nullptr) GetClientRect(m_window, &client);
  // Without a window the size is 0 by 0.
  return SIZE{client.right - client.left, client.bottom - client.top};
}

SIZE Win32Dialog::SystemIconSize() const {
  return SIZE{GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)};
}

void Win32Dialog::DrawIconAt(int iconId, int x, int y) {
  // Drawing happens only inside OnPaint, where the paint is begun here and
  // the background erased as the platform erases a minimised window's.
  if (m_painting == nullptr) return;
  // The first icon drawn begins the paint and erases the background; later icons in the same paint
  // reuse its DC.
  if (!m_painting->begun) {
    if (BeginPaint(m_window, &m_painting->paint) == nullptr) return;
    m_painting->begun = true;
    SendMessageW(m_window, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(m_painting->paint.hdc), 0);
  }
  const HICON icon = LoadIconW(m_module, MAKEINTRESOURCEW(iconId));
  if (icon != nullptr) DrawIcon(m_painting->paint.hdc, x, y, icon);
}

}  // namespace vosk::ui
