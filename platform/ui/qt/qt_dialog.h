// One live dialog of the Qt backend: a QDialog holding a widget per
// template control, serving the handler's calls on them by id and turning
// Qt's events into the handler's: clicks, check box toggles and combo
// selections into OnCommand, Enter and Escape into IDOK (or the default
// button) and IDCANCEL, the close button into OnClose, a right click on
// the free area into the system menu's appended items, painting into
// OnPaint, a control's context menu items into OnCommand. Calls the
// program makes on its controls raise no OnCommand.
//
// Threading: the dialog thread only.
#pragma once

#include <QDialog>
#include <QPushButton>
#include <map>
#include <memory>
#include <vector>

#include "ui/dialog.h"
#include "ui/qt/qt_resources.h"

class QPainter;

namespace vosk::ui {

class QtDialog final : public QDialog, public Dialog {
 public:
  // Made with every control in its template state; `owner` (may be null)
  // owns it and it is modal to it.
  QtDialog(const DialogTemplate& dialogTemplate, DialogHandler& handler, ResourceLookup resources,
           QWidget* owner);
  ~QtDialog() override;

  DialogHandler& Handler() { return m_handler; }
  bool Ended() const { return m_ended; }
  int EndResult() const { return m_result; }
  // The widget of control `id`, or nullptr.
  QWidget* ControlWidget(int id) const;
  // The close message: the handler's OnClose decides.
  void Close();
  void FocusFirstTabStop();
  // Where the platform puts it: centred on its owner or the screen unless
  // the template gives a position.
  void Place();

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

  void reject() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  struct SystemMenuItem {
    UINT commandId;
    QString text;
  };

  void AddControl(const ControlTemplate& control);
  void Forward(const ControlTemplate& control, QWidget& widget);
  // The widget of `id` when it is of `kind`, else nullptr.
  QWidget* ControlOfKind(int id, ControlKind kind) const;

  const DialogTemplate& m_template;
  DialogHandler& m_handler;
  ResourceLookup m_resources;
  std::map<int, QWidget*> m_controls;
  std::map<int, std::wstring> m_staticTexts;
  std::vector<SystemMenuItem> m_systemMenu;
  std::map<int, QAction*> m_menuItems;  // by command id; the control owns them
  std::unique_ptr<ListView> m_absentList;
  QPushButton* m_defaultButton = nullptr;
  QPainter* m_painter = nullptr;
  bool m_ended = false;
  int m_result = IDCANCEL;
};

}  // namespace vosk::ui
