// The widgets a dialog template's controls become, and the dialog font
// they share. The font is the template's face when the system has it, else
// a sans-serif one Debian ships, at the template's point size, so dialog
// units map to pixels from the font the controls are drawn with. List views
// are made by the dialog, which wires their notices.
//
// Threading: the dialog thread only.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>
#include <string_view>

#include "ui/dialog_template.h"
#include "ui/dialog_units.h"
#include "ui/qt/qt_resources.h"

namespace vosk::ui {

QFont DialogFont(const DialogTemplate& dialogTemplate);

BaseUnits DialogBaseUnits(const QFont& font);

// A static control's text as it shows: without SS_NOPREFIX an '&' marks a
// mnemonic and is not shown, and "&&" shows one '&'.
QString StaticDisplayText(std::wstring_view text, DWORD style);

// The widget for `control` (any kind but kListView), in its template state,
// not yet placed.
QWidget* MakeControl(const ControlTemplate& control, const ResourceLookup& resources,
                     QWidget* parent);

// Where the widget for `control` goes: the template rectangle in pixels,
// except for the parts the platform sizes itself (an icon is its icon's
// size; a drop-down combo box's rectangle includes its list).
QRect ControlGeometry(const ControlTemplate& control, BaseUnits units, const QWidget& widget);

}  // namespace vosk::ui
