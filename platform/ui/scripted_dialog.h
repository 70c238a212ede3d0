// The scripted backend's dialog, for logic tests: it keeps every control's
// state as data a test reads (texts, enabling, checks, combo entries, the
// time picker, list rows with their cells, images, data and states), and
// lets a test act as the operator would (click a button or a row, choose a
// combo entry, press Enter or Escape, choose a system menu item, drag the
// minimised window, close).
// Each act calls the handler just as a real backend would, notifications
// included. A call naming an id the template lacks, or a control of another
// kind, does nothing, as on every backend; the application keeps a note of
// it, so that a test sees a handler addressing a control that is not there.
//
// Threading: the dialog thread only, like the dialog it stands for.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/absent_list_view.h"
#include "ui/dialog.h"
#include "ui/list_states.h"

namespace vosk::ui {

class ScriptedApplication;

class ScriptedListView final : public ListView {
 public:
  struct Row {
    std::vector<std::wstring> texts;  // sub-item 0, 1, ...
    int image = 0;
    LPARAM data = 0;
    UINT state = 0;
  };

  ScriptedListView(int id, DWORD style, DialogHandler& handler);

  void SetSmallImages(const ImageListSource& images) override;
  DWORD ExtendedStyle() const override;
  void SetExtendedStyle(DWORD exStyle) override;
  void InsertColumn(int index, const ListColumn& column) override;
  int ColumnCount() const override;
  int ItemCount() const override;
  int InsertItem(int index, const std::wstring& text, int image, LPARAM data) override;
  bool DeleteItem(int item) override;
  void DeleteAllItems() override;
  void SetItemText(int item, int subItem, const std::wstring& text) override;
  std::wstring ItemText(int item, int subItem) const override;
  LPARAM ItemData(int item) const override;
  int ItemImage(int item) const override;
  void SetItemImage(int item, int image) override;
  UINT ItemState(int item, UINT mask) const override;
  void SetItemState(int item, UINT state, UINT mask) override;
  int NextItem(int after, UINT flags) const override;
  int SelectedCount() const override;

  // The operator clicks a row: it alone is selected and focused.
  void Click(int item);
  // The operator ctrl-clicks a row: its selection toggles (multiple
  // selection lists), and it takes the focus.
  void CtrlClick(int item);
  // The operator clicks the list where no row is: every row is deselected.
  void ClickEmpty();

  // Every cell of the rows, row by row.
  std::vector<std::vector<std::wstring>> Cells() const;

  const std::vector<Row>& rows() const { return m_rows; }
  const std::vector<ListColumn>& columns() const { return m_columns; }
  const std::optional<ImageListSource>& smallImages() const { return m_images; }

 private:
  bool IsRow(int item) const { return item >= 0 && item < static_cast<int>(m_rows.size()); }
  RowStates States() const;
  // Gives the rows `states` and then tells the handler of each change, as
  // the list rules order the notices.
  void TakeStates(const RowStates& states);

  int m_id;
  bool m_singleSelection;
  DialogHandler& m_handler;
  DWORD m_exStyle = 0;
  std::optional<ImageListSource> m_images;
  std::vector<ListColumn> m_columns;
  std::vector<Row> m_rows;
};

class ScriptedDialog final : public Dialog {
 public:
  struct Control {
    ControlKind kind;
    std::wstring text;
    bool enabled = true;
    bool checked = false;
    std::vector<std::wstring> items;
    int selection = CB_ERR;
    std::wstring format;
    SYSTEMTIME time{};
  };
  struct MenuItem {
    UINT commandId;
    std::wstring text;
  };

  ScriptedDialog(ScriptedApplication& application, const DialogTemplate& dialogTemplate,
                 DialogHandler& handler);
  // Destroys the dialog when that has not happened yet.
  ~ScriptedDialog() override;
  ScriptedDialog(const ScriptedDialog&) = delete;
  ScriptedDialog& operator=(const ScriptedDialog&) = delete;

  const DialogTemplate& Template() const override;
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

  // Calls OnInitDialog; what it answered.
  bool Initialize();
  // Calls OnDestroy once and leaves the application's main dialog.
  void Destroy();

  // The operator's acts. Click and ChooseComboItem do nothing on a
  // disabled control, as a disabled control takes no input; they answer
  // whether the control took it.
  bool Click(int id);
  bool ChooseComboItem(int id, int index);
  void PressEnter();
  void PressEscape();
  void ChooseSystemMenuItem(UINT commandId);
  // Does nothing for an item that is disabled or not there; answers whether
  // the item was chosen.
  bool ChooseContextMenuItem(int controlId, int commandId);
  void CloseWindow();
  // The operator starts dragging the window's icon. The platform asks only
  // a minimised window (`iconic`) for the icon to drag (OnQueryDragIcon);
  // the icon id the handler answered, 0 when it was not asked or left the
  // icon to the backend.
  int DragIcon();
  // A command message with no control, as another program could send it.
  void SendCommand(int id);

  ScriptedListView& ScriptedList(int id);
  const Control& control(int id) const;
  DialogHandler& handler() { return m_handler; }
  bool ended() const { return m_result.has_value(); }
  int result() const { return m_result.value_or(0); }
  int icon() const { return m_icon; }
  const std::vector<MenuItem>& systemMenu() const { return m_systemMenu; }
  std::vector<MenuItem> contextMenu(int controlId) const;

  bool iconic = false;
  struct DrawnIcon {
    int iconId;
    int x;
    int y;
  };
  std::vector<DrawnIcon> drawnIcons;

 private:
  // The control `id` when it is of `kind`; else nullptr, and the
  // application notes the id named no such control.
  Control* Find(int id, ControlKind kind);
  const Control* Find(int id, ControlKind kind) const;
  // Whether `id` names a control or a context menu item; when not, the
  // application notes it.
  bool Known(int id) const;

  ScriptedApplication& m_application;
  const DialogTemplate& m_template;
  DialogHandler& m_handler;
  std::map<int, Control> m_controls;
  std::map<int, std::unique_ptr<ScriptedListView>> m_lists;
  AbsentListView m_absentList;
  std::vector<MenuItem> m_systemMenu;
  std::map<int, std::vector<MenuItem>> m_contextMenus;
  std::map<int, bool> m_menuItemsEnabled;  // by command id
  int m_icon = 0;
  std::optional<int> m_result;
  bool m_destroyed = false;
};

}  // namespace vosk::ui
