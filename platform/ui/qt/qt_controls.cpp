/*
 * Turns a dialog template's control descriptions into Qt widgets and works out where they go.
 * MakeControl picks a builder by control kind, and each builder gives the widget its template
 * state before the dialog connects any signals. ControlGeometry then converts the template
 * rectangle from dialog units to pixels, using the base units that DialogBaseUnits measures from
 * DialogFont, so layout follows the font the controls are drawn in. StaticDisplayText is shared
 * with the dialog so that text set later shows the same way as template text.
 */
#include "ui/qt/qt_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <algorithm>

#include "ui/qt/time_picker_format.h"

namespace vosk::ui {
namespace {

constexpr int kSystemIconSize = 32;
// Only CBS_DROPDOWN makes the box editable; CBS_DROPDOWNLIST and CBS_SIMPLE both give a fixed
// list.
constexpr DWORD kComboTypeMask = 0x3u;  // CBS_SIMPLE, CBS_DROPDOWN, CBS_DROPDOWNLIST
// The picker's own format until the program sets one: the time as the
// platform's default English locale shows it, or its short date.
constexpr std::wstring_view kDefaultTimeFormat = L"h:mm:ss tt";
constexpr std::wstring_view kDefaultDateFormat = L"M/d/yyyy";

QString Wide(std::wstring_view text) {
  return QString::fromWCharArray(text.data(), static_cast<qsizetype>(text.size()));
}

QWidget* MakeComboBox(const ControlTemplate& control, QWidget* parent) {
  auto* combo = new QComboBox(parent);
  combo->setEditable((control.style & kComboTypeMask) == CBS_DROPDOWN);
  // Text typed into an editable box never becomes a new item, so the list stays the template's.
  combo->setInsertPolicy(QComboBox::NoInsert);
  QStringList items;
  for (std::wstring_view item : control.items) items << Wide(item);
  // The sort is stable and ignores case, so "b" and "B" keep their template order.
  if (control.style & CBS_SORT) {
    std::stable_sort(items.begin(), items.end(), [](const QString& a, const QString& b) {
      return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
  }
  combo->addItems(items);
  // Adding items to an empty box selects the first one, so the selection is cleared again.
  // ComboSelection then answers CB_ERR until one is chosen, and no command fires because the
  // dialog connects signals only later.
  combo->setCurrentIndex(-1);
  return combo;
}

QWidget* MakeTimePicker(const ControlTemplate& control, QWidget* parent) {
  auto* picker = new QDateTimeEdit(QDateTime::currentDateTime(), parent);
  // Every bit of DTS_TIMEFORMAT must be set, not just one of them.
  const bool timeOnly = (control.style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT;
  picker->setDisplayFormat(QtDateTimeFormat(timeOnly ? kDefaultTimeFormat : kDefaultDateFormat));
  // Without DTS_UPDOWN the date drops down a calendar; with it the value is stepped with arrows.
  picker->setCalendarPopup(!(control.style & DTS_UPDOWN));
  return picker;
}

QWidget* MakeIcon(const ControlTemplate& control, const ResourceLookup& resources,
                  QWidget* parent) {
  auto* label = new QLabel(parent);
  const QIcon icon = LoadIcon(resources, control.resourceId);
  // An icon that cannot be found leaves an empty label rather than failing.
  if (!icon.isNull()) label->setPixmap(icon.pixmap(kSystemIconSize, kSystemIconSize));
  return label;
}

QWidget* MakeStaticText(const ControlTemplate& control, QWidget* parent) {
  auto* label = new QLabel(StaticDisplayText(control.text, control.style), parent);
  // Plain text, so markup such as "<b>" shows literally, as a static control would show it.
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setWordWrap(true);
  return label;
}

QWidget* MakePushButton(const ControlTemplate& control, QWidget* parent) {
  auto* button = new QPushButton(Wide(control.text), parent);
  // The low four bits hold the button type. The dialog reads isDefault() to decide where Enter
  // goes.
  button->setDefault((control.style & 0xFu) == BS_DEFPUSHBUTTON);
  return button;
}

}  // namespace

QFont DialogFont(const DialogTemplate& dialogTemplate) {
  QFont font;
  // Liberation Sans has the metrics of the platform's dialog fonts; DejaVu
  // Sans is there on every Debian system.
  font.setFamilies({Wide(dialogTemplate.fontFace), QStringLiteral("Liberation Sans"),
                    QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  // A missing or non-positive size falls back to 8 points.
  font.setPointSize(dialogTemplate.fontPointSize > 0 ? dialogTemplate.fontPointSize : 8);
  return font;
}

BaseUnits DialogBaseUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  // Both dialog sizes and control rectangles use these units, measured from the average width of
  // the 52 letters and the line height.
  return BaseUnitsFromFont(metrics.horizontalAdvance(QStringLiteral(
                               "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")),
                           metrics.height());
}

// Trace: "Save && &Quit" gives "Save & Quit". The doubled '&' becomes one '&', the '&' before 'Q'
// is dropped, and a lone trailing '&' is also dropped.
QString StaticDisplayText(std::wstring_view text, DWORD style) {
  if (style & SS_NOPREFIX) return Wide(text);
  QString shown;
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] != L'&') {
      shown += Wide(text.substr(at, 1));
    } else if (at + 1 < text.size() && text[at + 1] == L'&') {
      shown += QLatin1Char('&');
      ++at;
    }
  }
  return shown;
}

QWidget* MakeControl(const ControlTemplate& control, const ResourceLookup& resources,
                     QWidget* parent) {
  switch (control.kind) {
    case ControlKind::kPushButton:
      return MakePushButton(control, parent);
    case ControlKind::kCheckBox:
      return new QCheckBox(Wide(control.text), parent);
    case ControlKind::kGroupBox:
      return new QGroupBox(Wide(control.text), parent);
    case ControlKind::kStaticText:
      return MakeStaticText(control, parent);
    case ControlKind::kIcon:
      return MakeIcon(control, resources, parent);
    case ControlKind::kEdit:
      return new QLineEdit(Wide(control.text), parent);
    case ControlKind::kComboBox:
      return MakeComboBox(control, parent);
    case ControlKind::kTimePicker:
      return MakeTimePicker(control, parent);
    // List views get nullptr here; the dialog builds them itself because they report item changes.
    case ControlKind::kListView:
      break;
  }
  return nullptr;
}

QRect ControlGeometry(const ControlTemplate& control, BaseUnits units, const QWidget& widget) {
  const PixelRect pixels = ToPixels(control.rect, units);
  QRect rect(pixels.x, pixels.y, pixels.cx, pixels.cy);
  // An icon is always 32 by 32, whatever the template rectangle says.
  if (control.kind == ControlKind::kIcon) {
    rect.setSize(QSize(kSystemIconSize, kSystemIconSize));
  } else if (control.kind == ControlKind::kComboBox) {
    // The template height covers the dropped-down list. For example, a 100 px rectangle with a 24
    // px size hint becomes 24 px high.
    rect.setHeight(std::min(rect.height(), widget.sizeHint().height()));
  }
  return rect;
}

}  // namespace vosk::ui
