/*
 * QtDialog builds a QDialog from a DialogTemplate and turns Qt widget events into DialogHandler
 * calls, while serving the handler's requests on controls by id. The constructor sets the font,
 * caption and fixed size, then passes each control through AddControl. AddControl places it,
 * records it by id and connects its clicks or selection changes to OnCommand. The setters block
 * signals, so changes made by the program do not come back as commands. Escape, Enter, the close
 * button, the menus and painting all go to the handler. The window closes only after the handler
 * calls EndDialog, and DrawIconAt works only while paintEvent has set m_painter.
 */
#include "ui/qt/qt_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QAction>
#include <QContextMenuEvent>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QSignalBlocker>

#include "ui/absent_list_view.h"
#include "ui/qt/qt_controls.h"
#include "ui/qt/qt_list_view.h"
#include "ui/qt/time_picker_format.h"

namespace vosk::ui {
namespace {

// The same size qt_controls gives icon controls, so SystemIconSize matches what is drawn.
constexpr int kSystemIconSize = 32;

QString Wide(const std::wstring& text) { return QString::fromStdWString(text); }

Qt::WindowFlags WindowFlagsFor(const DialogTemplate& dialogTemplate) {
  // CustomizeWindowHint drops the default decorations, so a title bar or close button appears only
  // when the template style asks for it.
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
  if (dialogTemplate.style & WS_CAPTION) flags |= Qt::WindowTitleHint;
  if (dialogTemplate.style & WS_SYSMENU) {
    flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  }
  return flags;
}

// Kinds that can hold focus lose Tab focus when they lack WS_TABSTOP; group boxes, static text and
// icons are left alone.
bool TakesTabStops(ControlKind kind) {
  return kind != ControlKind::kGroupBox && kind != ControlKind::kStaticText &&
         kind != ControlKind::kIcon;
}

}  // namespace

QtDialog::QtDialog(const DialogTemplate& dialogTemplate, DialogHandler& handler,
                   ResourceLookup resources, QWidget* owner)
    : QDialog(owner, WindowFlagsFor(dialogTemplate)),
      m_template(dialogTemplate),
      m_handler(handler),
      m_resources(std::move(resources)),
      m_absentList(std::make_unique<AbsentListView>()) {
  setFont(DialogFont(dialogTemplate));
  setWindowTitle(QString::fromWCharArray(dialogTemplate.caption.data(),
                                         static_cast<qsizetype>(dialogTemplate.caption.size())));
  // The size comes from the template rectangle in this font's base units and is fixed, so the
  // operator cannot resize the dialog.
  const PixelRect size = ToPixels(dialogTemplate.rect, DialogBaseUnits(font()));
  setFixedSize(size.cx, size.cy);
  for (const ControlTemplate& control : dialogTemplate.controls) AddControl(control);
}

QtDialog::~QtDialog() {
  // Controls going with the window must not reach the handler any more.
  for (const auto& [id, widget] : m_controls) {
    widget->disconnect(this);
    // The list view's change callback is not a Qt connection, so disconnect does not reach it;
    // Mute does.
    if (auto* list = dynamic_cast<QtListView*>(widget)) list->Mute();
  }
}

void QtDialog::AddControl(const ControlTemplate& control) {
  QWidget* widget = nullptr;
  if (control.kind == ControlKind::kListView) {
    const int id = control.id;
    widget = new QtListView(
        control, m_resources,
        [this, id](const ItemChange& change) { m_handler.OnItemChanged(id, change); }, this);
  } else {
    widget = MakeControl(control, m_resources, this);
  }
  // Geometry is set after the widget is made, because a combo box's height depends on its own size
  // hint.
  widget->setGeometry(ControlGeometry(control, DialogBaseUnits(font()), *widget));
  widget->setEnabled(!(control.style & WS_DISABLED));
  if (TakesTabStops(control.kind) && !(control.style & WS_TABSTOP)) {
    // The control still takes focus when clicked, but Tab skips it.
    widget->setFocusPolicy(Qt::ClickFocus);
  }
  // A group box is drawn behind the controls it frames.
  if (control.kind == ControlKind::kGroupBox) widget->lower();
  // The raw text, '&' included, is kept so ControlText returns what was set rather than what
  // shows. It also marks the labels SetControlText may change; icon labels are not recorded.
  if (control.kind == ControlKind::kStaticText) m_staticTexts[control.id] = control.text;
  // When the template has several default buttons, the last one wins the Enter key.
  if (auto* button = qobject_cast<QPushButton*>(widget); button && button->isDefault()) {
    m_defaultButton = button;
  }
  Forward(control, *widget);
  // IDC_STATIC controls still exist as children but cannot be reached by id, so many controls can
  // share that id.
  if (control.id != IDC_STATIC) m_controls.emplace(control.id, widget);
}

void QtDialog::Forward(const ControlTemplate& control, QWidget& widget) {
  const int id = control.id;
  if (auto* button = qobject_cast<QAbstractButton*>(&widget)) {
    // QCheckBox::clicked comes after the box has toggled, as BN_CLICKED does.
    connect(button, &QAbstractButton::clicked, this,
            [this, id] { m_handler.OnCommand(id, BN_CLICKED); });
  } else if (auto* combo = qobject_cast<QComboBox*>(&widget)) {
    connect(combo, &QComboBox::currentIndexChanged, this,
            [this, id] { m_handler.OnCommand(id, CBN_SELCHANGE); });
  }
}

QWidget* QtDialog::ControlWidget(int id) const {
  const auto found = m_controls.find(id);
  return found != m_controls.end() ? found->second : nullptr;
}

// An id whose template control has another kind gives nullptr, so the typed accessors below do
// nothing.
QWidget* QtDialog::ControlOfKind(int id, ControlKind kind) const {
  const ControlTemplate* control = FindControl(m_template, id);
  return control != nullptr && control->kind == kind ? ControlWidget(id) : nullptr;
}

void QtDialog::EndDialog(int result) {
  // Set before done(), so a closeEvent that reached the handler's EndDialog is accepted. done()
  // then hands `result` to exec.
  m_ended = true;
  m_result = result;
  done(result);
}

// Only tells the handler; closing is up to the handler, which must call EndDialog.
void QtDialog::Close() { m_handler.OnClose(); }

// Focuses the first enabled, registered control with WS_TABSTOP, in template order; if there is
// none, focus stays where it is.
void QtDialog::FocusFirstTabStop() {
  for (const ControlTemplate& control : m_template.controls) {
    QWidget* widget = ControlWidget(control.id);
    if (widget != nullptr && (control.style & WS_TABSTOP) && widget->isEnabled()) {
      widget->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
}

void QtDialog::Place() {
  const PixelRect at = ToPixels(m_template.rect, DialogBaseUnits(font()));
  const QWidget* owner = parentWidget();
  const QRect area = owner != nullptr ? owner->frameGeometry()
                                      : QGuiApplication::primaryScreen()->availableGeometry();
  // A template at (0,0) is centred on its owner's frame, or on the primary screen's free area when
  // it has no owner. Otherwise the template offset in pixels is added to that area's top-left
  // corner.
  if (m_template.rect.x == 0 && m_template.rect.y == 0) {
    move(area.center() - rect().center());
  } else {
    move(area.topLeft() + QPoint(at.x, at.y));
  }
}

void QtDialog::SetIcon(int iconId) { setWindowIcon(LoadIcon(m_resources, iconId)); }

void QtDialog::AppendSystemMenuItem(UINT commandId, const std::wstring& text) {
  // Only recorded here; contextMenuEvent builds the menu from this list each time it opens.
  m_systemMenu.push_back({commandId, Wide(text)});
}

void QtDialog::AppendContextMenuItem(int controlId, int commandId, const std::wstring& text) {
  QWidget* widget = ControlWidget(controlId);
  if (widget == nullptr) return;
  auto* item = new QAction(Wide(text), widget);
  // Picking the item sends OnCommand with notify code 0. Keeping the item under its command id
  // lets EnableControl and IsControlEnabled reach it.
  connect(item, &QAction::triggered, this, [this, commandId] { m_handler.OnCommand(commandId, 0); });
  widget->setContextMenuPolicy(Qt::ActionsContextMenu);
  widget->addAction(item);
  m_menuItems[commandId] = item;
}

void QtDialog::EnableControl(int id, bool enable) {
  // An id may name both a control and a menu item, and both are updated.
  if (QWidget* widget = ControlWidget(id)) widget->setEnabled(enable);
  const auto item = m_menuItems.find(id);
  if (item != m_menuItems.end()) item->second->setEnabled(enable);
}

bool QtDialog::IsControlEnabled(int id) const {
  // isEnabledTo(this) reports the control's own state, even while the dialog itself is disabled
  // behind a modal window.
  if (const QWidget* widget = ControlWidget(id)) return widget->isEnabledTo(this);
  const auto item = m_menuItems.find(id);
  return item != m_menuItems.end() && item->second->isEnabled();
}

void QtDialog::SetControlText(int id, const std::wstring& text) {
  QWidget* widget = ControlWidget(id);
  if (widget == nullptr) return;
  // Keeps the text change from emitting a signal that would reach the handler as a command.
  const QSignalBlocker quiet(widget);
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(Wide(text));
  } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    group->setTitle(Wide(text));
  } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    edit->setText(Wide(text));
  } else if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->isEditable()) {
    combo->setEditText(Wide(text));
  } else if (auto* label = qobject_cast<QLabel*>(widget); label && m_staticTexts.contains(id)) {
    // FindControl cannot fail here, because m_staticTexts holds only ids that came from the
    // template.
    label->setText(StaticDisplayText(text, FindControl(m_template, id)->style));
    m_staticTexts[id] = text;
  }
}

std::wstring QtDialog::ControlText(int id) const {
  const QWidget* widget = ControlWidget(id);
  if (widget == nullptr) return {};
  // Static text is answered from the stored raw text, ahead of any widget lookup.
  if (const auto text = m_staticTexts.find(id); text != m_staticTexts.end()) return text->second;
  if (auto* button = qobject_cast<const QAbstractButton*>(widget)) {
    return button->text().toStdWString();
  }
  if (auto* group = qobject_cast<const QGroupBox*>(widget)) return group->title().toStdWString();
  if (auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text().toStdWString();
  if (auto* combo = qobject_cast<const QComboBox*>(widget)) {
    return combo->currentText().toStdWString();
  }
  if (auto* picker = qobject_cast<const QDateTimeEdit*>(widget)) {
    // The picker's text as shown, in its current display format.
    return picker->text().toStdWString();
  }
  return {};
}

void QtDialog::SetChecked(int id, bool checked) {
  if (auto* box = qobject_cast<QCheckBox*>(ControlOfKind(id, ControlKind::kCheckBox))) {
    box->setChecked(checked);
  }
}

bool QtDialog::IsChecked(int id) const {
  const auto* box = qobject_cast<const QCheckBox*>(ControlOfKind(id, ControlKind::kCheckBox));
  return box != nullptr && box->isChecked();
}

int QtDialog::ComboSelection(int id) const {
  const auto* combo = qobject_cast<const QComboBox*>(ControlOfKind(id, ControlKind::kComboBox));
  return combo != nullptr && combo->currentIndex() >= 0 ? combo->currentIndex() : CB_ERR;
}

void QtDialog::SetComboSelection(int id, int index) {
  auto* combo = qobject_cast<QComboBox*>(ControlOfKind(id, ControlKind::kComboBox));
  if (combo == nullptr) return;
  const QSignalBlocker quiet(combo);
  // An index outside 0 to count-1 clears the selection. Signals are blocked, so no CBN_SELCHANGE
  // fires.
  combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

void QtDialog::SetTimePickerFormat(int id, const std::wstring& format) {
  if (auto* picker = qobject_cast<QDateTimeEdit*>(ControlOfKind(id, ControlKind::kTimePicker))) {
    picker->setDisplayFormat(QtDateTimeFormat(format));
  }
}

void QtDialog::SetTimePickerTime(int id, const SYSTEMTIME& time) {
  auto* picker = qobject_cast<QDateTimeEdit*>(ControlOfKind(id, ControlKind::kTimePicker));
  const QDate date(time.wYear, time.wMonth, time.wDay);
  const QTime clock(time.wHour, time.wMinute, time.wSecond, time.wMilliseconds);
  // An impossible time, such as month 13 or hour 24, leaves the picker unchanged.
  if (picker == nullptr || !date.isValid() || !clock.isValid()) return;
  const QSignalBlocker quiet(picker);
  picker->setDateTime(QDateTime(date, clock));
}

SYSTEMTIME QtDialog::TimePickerTime(int id) const {
  const auto* picker =
      qobject_cast<const QDateTimeEdit*>(ControlOfKind(id, ControlKind::kTimePicker));
  if (picker == nullptr) return {};
  const QDateTime shown = picker->dateTime();
  const QDate date = shown.date();
  const QTime clock = shown.time();
  // Qt numbers weekdays from Monday=1 to Sunday=7, and SYSTEMTIME has Sunday=0, so % 7 turns 7
  // into 0. A missing picker gives all zeros.
  return {static_cast<WORD>(date.year()),          static_cast<WORD>(date.month()),
          static_cast<WORD>(date.dayOfWeek() % 7), static_cast<WORD>(date.day()),
          static_cast<WORD>(clock.hour()),         static_cast<WORD>(clock.minute()),
          static_cast<WORD>(clock.second()),       static_cast<WORD>(clock.msec())};
}

ListView& QtDialog::List(int id) {
  auto* list = dynamic_cast<QtListView*>(ControlOfKind(id, ControlKind::kListView));
  return list != nullptr ? static_cast<ListView&>(*list) : *m_absentList;
}

bool QtDialog::IsIconic() const { return isMinimized(); }

SIZE QtDialog::ClientSize() const { return {width(), height()}; }

SIZE QtDialog::SystemIconSize() const { return {kSystemIconSize, kSystemIconSize}; }

void QtDialog::DrawIconAt(int iconId, int x, int y) {
  // Only a handler's OnPaint has somewhere to draw.
  if (m_painter == nullptr) return;
  const QRect where(x, y, kSystemIconSize, kSystemIconSize);
  // The window background is filled first, so an icon drawn again over an older one does not blend
  // with it.
  m_painter->fillRect(where, palette().window());
  LoadIcon(m_resources, iconId).paint(m_painter, where);
}

// Escape and other rejections become an IDCANCEL command instead of closing; the handler decides.
void QtDialog::reject() { m_handler.OnCommand(IDCANCEL, BN_CLICKED); }

void QtDialog::keyPressEvent(QKeyEvent* event) {
  const bool plain =
      event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
  if (plain && event->key() == Qt::Key_Escape) {
    m_handler.OnCommand(IDCANCEL, BN_CLICKED);
  } else if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    // A focused push button takes Enter itself; otherwise it is the default
    // button's, or IDOK's when there is none.
    if (m_defaultButton == nullptr) {
      m_handler.OnCommand(IDOK, BN_CLICKED);
    } else if (m_defaultButton->isEnabled()) {
      // A disabled default button swallows Enter. click() reaches the handler through the clicked
      // connection made in Forward.
      m_defaultButton->click();
    }
  } else {
    // QWidget's handler, not QDialog's, so QDialog never acts on Escape or Enter by itself.
    QWidget::keyPressEvent(event);
  }
}

void QtDialog::closeEvent(QCloseEvent* event) {
  Close();
  // Refused unless the handler ended the dialog.
  if (!m_ended) event->ignore();
}

void QtDialog::contextMenuEvent(QContextMenuEvent* event) {
  // With no system menu items the event is ignored and passes on to the parent.
  if (m_systemMenu.empty()) {
    event->ignore();
    return;
  }
  QMenu menu(this);
  menu.addSeparator();
  for (const SystemMenuItem& item : m_systemMenu) {
    menu.addAction(item.text)->setData(item.commandId);
  }
  // Each action carries its command id as data. Dismissing the menu returns null and sends
  // nothing.
  if (const QAction* chosen = menu.exec(event->globalPos())) {
    m_handler.OnSysCommand(chosen->data().toUInt());
  }
}

void QtDialog::paintEvent(QPaintEvent* event) {
  {
    QPainter painter(this);
    m_painter = &painter;
    const bool painted = m_handler.OnPaint();
    m_painter = nullptr;
    if (painted) return;
  }
  QDialog::paintEvent(event);
}

}  // namespace vosk::ui
