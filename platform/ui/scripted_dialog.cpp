/*
 * Implements the list view and dialog that logic tests drive. ScriptedListView keeps rows as plain
 * data; every state change, whether from the handler's SetItemState or a test's click, is worked
 * out by the list-state rules as a whole new vector of row states, applied, and then reported
 * change by change to the handler's OnItemChanged. ScriptedDialog builds its control map and list
 * views from the template and registers with the application, becoming main if no dialog is open.
 * Calls naming a missing or wrong-kind control do nothing and are noted with the application; the
 * operator's acts call the handler's OnCommand, OnClose and the like directly.
 */
#include "ui/scripted_dialog.h"

#include <algorithm>
#include <cwctype>

#include "ui/dialog_units.h"
#include "ui/list_states.h"
#include "ui/scripted_application.h"

namespace vosk::ui {

ScriptedListView::ScriptedListView(int id, DWORD style, DialogHandler& handler)
    : m_id(id), m_singleSelection((style & LVS_SINGLESEL) != 0), m_handler(handler) {}

void ScriptedListView::SetSmallImages(const ImageListSource& images) { m_images = images; }

DWORD ScriptedListView::ExtendedStyle() const { return m_exStyle; }

void ScriptedListView::SetExtendedStyle(DWORD exStyle) { m_exStyle = exStyle; }

void ScriptedListView::InsertColumn(int index, const ListColumn& column) {
  // A negative index inserts at the front and anything past the end appends; index 7 with 2
  // columns inserts at position 2.
  const auto at = std::min<std::size_t>(static_cast<std::size_t>(std::max(index, 0)),
                                        m_columns.size());
  m_columns.insert(m_columns.begin() + static_cast<std::ptrdiff_t>(at), column);
}

int ScriptedListView::ColumnCount() const { return static_cast<int>(m_columns.size()); }

int ScriptedListView::ItemCount() const { return static_cast<int>(m_rows.size()); }

int ScriptedListView::InsertItem(int index, const std::wstring& text, int image, LPARAM data) {
  // Clamped the same way, and the position actually used is returned: InsertItem(99, ...) on 3
  // rows lands at 3. A new row's state is 0, so no change notice is sent.
  const int at = std::clamp(index, 0, ItemCount());
  m_rows.insert(m_rows.begin() + at, Row{{text}, image, data, 0});
  return at;
}

bool ScriptedListView::DeleteItem(int item) {
  if (!IsRow(item)) return false;
  m_rows.erase(m_rows.begin() + item);
  return true;
}

void ScriptedListView::DeleteAllItems() { m_rows.clear(); }

void ScriptedListView::SetItemText(int item, int subItem, const std::wstring& text) {
  if (!IsRow(item) || subItem < 0) return;
  auto& texts = m_rows[static_cast<std::size_t>(item)].texts;
  // Missing sub-items are filled with empty strings: setting sub-item 3 of a row holding only its
  // label grows its texts to 4.
  if (texts.size() <= static_cast<std::size_t>(subItem)) texts.resize(subItem + 1u);
  texts[static_cast<std::size_t>(subItem)] = text;
}

std::wstring ScriptedListView::ItemText(int item, int subItem) const {
  if (!IsRow(item) || subItem < 0) return {};
  const auto& texts = m_rows[static_cast<std::size_t>(item)].texts;
  // A sub-item never set reads as empty, as do a bad row and a negative sub-item.
  return static_cast<std::size_t>(subItem) < texts.size() ? texts[static_cast<std::size_t>(subItem)]
                                                          : std::wstring();
}

LPARAM ScriptedListView::ItemData(int item) const {
  return IsRow(item) ? m_rows[static_cast<std::size_t>(item)].data : 0;
}

int ScriptedListView::ItemImage(int item) const {
  // -1 for a missing row, so it is told apart from image 0.
  return IsRow(item) ? m_rows[static_cast<std::size_t>(item)].image : -1;
}

void ScriptedListView::SetItemImage(int item, int image) {
  if (IsRow(item)) m_rows[static_cast<std::size_t>(item)].image = image;
}

UINT ScriptedListView::ItemState(int item, UINT mask) const {
  // Only the bits in `mask` are reported.
  return IsRow(item) ? m_rows[static_cast<std::size_t>(item)].state & mask : 0;
}

RowStates ScriptedListView::States() const {
  RowStates states;
  for (const Row& row : m_rows) states.push_back(row.state);
  return states;
}

void ScriptedListView::TakeStates(const RowStates& states) {
  // Differences are taken against the old states first; the handler hears of them only after every
  // row holds its new state, so a handler reading the list sees the final states. `states` needs
  // an entry for every row.
  const std::vector<ItemChange> changes = StateChanges(States(), states);
  for (std::size_t row = 0; row < m_rows.size(); ++row) m_rows[row].state = states[row];
  for (const ItemChange& change : changes) m_handler.OnItemChanged(m_id, change);
}

void ScriptedListView::SetItemState(int item, UINT state, UINT mask) {
  TakeStates(StatesAfterSet(States(), item, state, mask, m_singleSelection));
}

int ScriptedListView::NextItem(int after, UINT flags) const {
  // Starts after `after`, so -1 or anything lower searches from row 0. A row matches when it has
  // every bit of `flags`, so flags 0 matches the first row looked at.
  for (int item = std::max(after + 1, 0); item < ItemCount(); ++item) {
    if ((m_rows[static_cast<std::size_t>(item)].state & flags) == flags) return item;
  }
  return -1;
}

int ScriptedListView::SelectedCount() const {
  return static_cast<int>(std::count_if(m_rows.begin(), m_rows.end(), [](const Row& row) {
    return (row.state & LVIS_SELECTED) != 0;
  }));
}

void ScriptedListView::Click(int item) { TakeStates(StatesAfterClick(States(), item)); }

void ScriptedListView::CtrlClick(int item) {
  TakeStates(StatesAfterCtrlClick(States(), item, m_singleSelection));
}

void ScriptedListView::ClickEmpty() { TakeStates(StatesAfterClickEmpty(States())); }

std::vector<std::vector<std::wstring>> ScriptedListView::Cells() const {
  std::vector<std::vector<std::wstring>> cells;
  // At least one column, so a list with no columns still shows each row's label.
  const int columns = std::max(ColumnCount(), 1);
  for (int item = 0; item < ItemCount(); ++item) {
    std::vector<std::wstring>& row = cells.emplace_back();
    for (int sub = 0; sub < columns; ++sub) row.push_back(ItemText(item, sub));
  }
  return cells;
}

ScriptedDialog::ScriptedDialog(ScriptedApplication& application,
                               const DialogTemplate& dialogTemplate, DialogHandler& handler)
    : m_application(application), m_template(dialogTemplate), m_handler(handler) {
  for (const ControlTemplate& control : dialogTemplate.controls) {
    // Static controls get no state, so a call naming IDC_STATIC is noted as naming no such
    // control.
    if (control.id == IDC_STATIC) continue;
    if (control.kind == ControlKind::kListView) {
      // List views are kept apart from m_controls and get the handler for their change notices;
      // text and enabling calls on a list's id find no Control and do nothing.
      m_lists[control.id] = std::make_unique<ScriptedListView>(control.id, control.style, handler);
      continue;
    }
    Control& state = m_controls[control.id];
    state.kind = control.kind;
    state.text = std::wstring(control.text);
    // Enabled unless the template's style has WS_DISABLED.
    state.enabled = (control.style & WS_DISABLED) == 0;
    for (std::wstring_view item : control.items) state.items.emplace_back(item);
    // For example {"beta", "Alpha"} becomes {"Alpha", "beta"}; the sort is stable, so entries
    // differing only in case keep their template order.
    if ((control.style & CBS_SORT) != 0 && control.kind == ControlKind::kComboBox) {
      // The platform sorts a combo box's entries regardless of case.
      std::stable_sort(state.items.begin(), state.items.end(),
                       [](const std::wstring& a, const std::wstring& b) {
                         return std::ranges::lexicographical_compare(
                             a, b, [](wchar_t x, wchar_t y) { return towlower(x) < towlower(y); });
                       });
    }
  }
  DialogBinding::Attach(m_handler, this);
  // Becomes the main dialog only if none is open; see SetMain.
  m_application.SetMain(this);
}

ScriptedDialog::~ScriptedDialog() { Destroy(); }

bool ScriptedDialog::Initialize() { return m_handler.OnInitDialog(*this); }

void ScriptedDialog::Destroy() {
  // Guarded so that an explicit Destroy followed by the destructor calls OnDestroy only once.
  if (m_destroyed) return;
  m_destroyed = true;
  m_handler.OnDestroy();
  m_application.Left(this);
}

const DialogTemplate& ScriptedDialog::Template() const { return m_template; }

void ScriptedDialog::EndDialog(int result) {
  // The first result wins and later calls are ignored, so a dialog ended by its handler keeps that
  // result through RunModal's fallbacks.
  if (!m_result) m_result = result;
}

void ScriptedDialog::SetIcon(int iconId) { m_icon = iconId; }

void ScriptedDialog::AppendSystemMenuItem(UINT commandId, const std::wstring& text) {
  m_systemMenu.push_back({commandId, text});
}

ScriptedDialog::Control* ScriptedDialog::Find(int id, ControlKind kind) {
  const auto found = m_controls.find(id);
  if (found != m_controls.end() && found->second.kind == kind) return &found->second;
  // Both an absent id and one of the wrong kind are noted.
  m_application.NamedNoSuchControl(m_template.id, id);
  return nullptr;
}

const ScriptedDialog::Control* ScriptedDialog::Find(int id, ControlKind kind) const {
  const auto found = m_controls.find(id);
  if (found != m_controls.end() && found->second.kind == kind) return &found->second;
  m_application.NamedNoSuchControl(m_template.id, id);
  return nullptr;
}

bool ScriptedDialog::Known(int id) const {
  // A context menu command id counts as known, so EnableControl and IsControlEnabled work on menu
  // items too.
  if (m_controls.contains(id) || m_lists.contains(id) || m_menuItemsEnabled.contains(id)) {
    return true;
  }
  m_application.NamedNoSuchControl(m_template.id, id);
  return false;
}

void ScriptedDialog::AppendContextMenuItem(int controlId, int commandId, const std::wstring& text) {
  if (!Known(controlId)) return;
  m_contextMenus[controlId].push_back({static_cast<UINT>(commandId), text});
  // Each item starts enabled, keyed by command id alone, so one command on two controls' menus
  // shares a single flag.
  m_menuItemsEnabled[commandId] = true;
}

std::vector<ScriptedDialog::MenuItem> ScriptedDialog::contextMenu(int controlId) const {
  const auto found = m_contextMenus.find(controlId);
  return found != m_contextMenus.end() ? found->second : std::vector<MenuItem>();
}

void ScriptedDialog::EnableControl(int id, bool enable) {
  if (!Known(id)) return;
  // An id that names both a control and a menu command changes in both places.
  const auto found = m_controls.find(id);
  if (found != m_controls.end()) found->second.enabled = enable;
  const auto item = m_menuItemsEnabled.find(id);
  if (item != m_menuItemsEnabled.end()) item->second = enable;
}

bool ScriptedDialog::IsControlEnabled(int id) const {
  if (!Known(id)) return false;
  const auto found = m_controls.find(id);
  if (found != m_controls.end()) return found->second.enabled;
  const auto item = m_menuItemsEnabled.find(id);
  return item != m_menuItemsEnabled.end() && item->second;
}

void ScriptedDialog::SetControlText(int id, const std::wstring& text) {
  if (!Known(id)) return;
  const auto found = m_controls.find(id);
  if (found != m_controls.end()) found->second.text = text;
}

std::wstring ScriptedDialog::ControlText(int id) const {
  if (!Known(id)) return {};
  const auto found = m_controls.find(id);
  // Known ids without a Control, such as list views and menu items, read as empty.
  return found != m_controls.end() ? found->second.text : std::wstring();
}

void ScriptedDialog::SetChecked(int id, bool checked) {
  if (Control* box = Find(id, ControlKind::kCheckBox)) box->checked = checked;
}

bool ScriptedDialog::IsChecked(int id) const {
  const Control* box = Find(id, ControlKind::kCheckBox);
  return box != nullptr && box->checked;
}

int ScriptedDialog::ComboSelection(int id) const {
  const Control* combo = Find(id, ControlKind::kComboBox);
  return combo != nullptr ? combo->selection : CB_ERR;
}

void ScriptedDialog::SetComboSelection(int id, int index) {
  Control* combo = Find(id, ControlKind::kComboBox);
  if (combo == nullptr) return;
  const bool valid = index >= 0 && index < static_cast<int>(combo->items.size());
  // An index out of range, such as -1 or items.size(), leaves CB_ERR and an empty text.
  combo->selection = valid ? index : CB_ERR;
  combo->text = valid ? combo->items[static_cast<std::size_t>(index)] : std::wstring();
}

void ScriptedDialog::SetTimePickerFormat(int id, const std::wstring& format) {
  if (Control* picker = Find(id, ControlKind::kTimePicker)) picker->format = format;
}

void ScriptedDialog::SetTimePickerTime(int id, const SYSTEMTIME& time) {
  if (Control* picker = Find(id, ControlKind::kTimePicker)) picker->time = time;
}

SYSTEMTIME ScriptedDialog::TimePickerTime(int id) const {
  const Control* picker = Find(id, ControlKind::kTimePicker);
  return picker != nullptr ? picker->time : SYSTEMTIME{};
}

ListView& ScriptedDialog::List(int id) {
  const auto found = m_lists.find(id);
  if (found != m_lists.end()) return *found->second;
  m_application.NamedNoSuchControl(m_template.id, id);
  // The caller still gets a ListView to call; m_absentList takes whatever the handler asks of a
  // list the template lacks.
  return m_absentList;
}

ScriptedListView& ScriptedDialog::ScriptedList(int id) {
  // A test naming a list the template lacks is a fault of the test.
  return *m_lists.at(id);
}

bool ScriptedDialog::IsIconic() const { return iconic; }

SIZE ScriptedDialog::ClientSize() const {
  // As the classic dialog font at 96 dpi would make it.
  const PixelRect pixels = ToPixels(m_template.rect, BaseUnits{6, 13});
  return {pixels.cx, pixels.cy};
}

SIZE ScriptedDialog::SystemIconSize() const { return {32, 32}; }

void ScriptedDialog::DrawIconAt(int iconId, int x, int y) { drawnIcons.push_back({iconId, x, y}); }

const ScriptedDialog::Control& ScriptedDialog::control(int id) const { return m_controls.at(id); }

bool ScriptedDialog::Click(int id) {
  const auto found = m_controls.find(id);
  // A disabled or missing control takes no click, and the handler hears nothing; unlike Find, this
  // lookup notes nothing.
  if (found == m_controls.end() || !found->second.enabled) return false;
  // A check box flips before the handler runs, so OnCommand reads the new state.
  if (found->second.kind == ControlKind::kCheckBox) found->second.checked = !found->second.checked;
  m_handler.OnCommand(id, BN_CLICKED);
  return true;
}

bool ScriptedDialog::ChooseComboItem(int id, int index) {
  Control* combo = Find(id, ControlKind::kComboBox);
  if (combo == nullptr || !combo->enabled) return false;
  // An out-of-range index still notifies the handler, with the selection cleared.
  SetComboSelection(id, index);
  m_handler.OnCommand(id, CBN_SELCHANGE);
  return true;
}

void ScriptedDialog::PressEnter() { m_handler.OnCommand(IDOK, BN_CLICKED); }

void ScriptedDialog::PressEscape() { m_handler.OnCommand(IDCANCEL, BN_CLICKED); }

void ScriptedDialog::ChooseSystemMenuItem(UINT commandId) { m_handler.OnSysCommand(commandId); }

bool ScriptedDialog::ChooseContextMenuItem(int controlId, int commandId) {
  for (const MenuItem& item : contextMenu(controlId)) {
    // The command must be on this control's menu and enabled; a disabled item is skipped and false
    // is returned.
    if (item.commandId == static_cast<UINT>(commandId) && IsControlEnabled(commandId)) {
      // Notification code 0, as a menu command carries.
      m_handler.OnCommand(commandId, 0);
      return true;
    }
  }
  return false;
}

void ScriptedDialog::CloseWindow() { m_handler.OnClose(); }

// A window that is not minimised never asks the handler and gives 0.
int ScriptedDialog::DragIcon() { return iconic ? m_handler.OnQueryDragIcon() : 0; }

void ScriptedDialog::SendCommand(int id) { m_handler.OnCommand(id, 0); }

}  // namespace vosk::ui
