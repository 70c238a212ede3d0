// One dialog template as data, the way a DIALOGEX resource gives it: the
// caption, the size in dialog units, the font, the window styles, and each
// control with its id, kind, text, dialog-unit rectangle and styles. Every
// backend of the dialog layer renders the same description: the Win32 one
// as a resource, the Qt one as widgets, the scripted one as recorded state.
//
// Threading: immutable data.
#pragma once

#include <span>
#include <string_view>

#include "vosk_platform.h"

namespace vosk::ui {

// The id of controls the code never addresses, as resource scripts name it.
inline constexpr int IDC_STATIC = -1;

// Dialog units: horizontal ones are a quarter of the dialog font's average
// character width, vertical ones an eighth of its height.
struct DialogRect {
  short x;
  short y;
  short cx;
  short cy;
};

enum class ControlKind {
  kPushButton,   // BS_PUSHBUTTON or BS_DEFPUSHBUTTON
  kCheckBox,     // BS_AUTOCHECKBOX
  kGroupBox,     // BS_GROUPBOX
  kStaticText,   // SS_LEFT
  kIcon,         // SS_ICON; `resourceId` names the icon
  kEdit,         //
  kComboBox,     // CBS_ styles; `items` are its initial entries
  kListView,     // LVS_ styles
  kTimePicker,   // DTS_ styles
};

struct ControlTemplate {
  int id;  // IDC_STATIC for controls the code never addresses
  ControlKind kind;
  std::wstring_view text;
  DialogRect rect;
  // The kind's own styles and the WS_ ones beyond WS_CHILD | WS_VISIBLE,
  // which every control has.
  DWORD style;
  DWORD exStyle = 0;
  std::span<const std::wstring_view> items = {};
  int resourceId = 0;
};

struct DialogTemplate {
  int id;
  std::wstring_view caption;
  DialogRect rect;  // the position is where the platform would put it; 0, 0 centres
  std::wstring_view fontFace;
  short fontPointSize;
  DWORD style;
  DWORD exStyle;
  std::span<const ControlTemplate> controls;
};

// The control with `id`, or nullptr.
constexpr const ControlTemplate* FindControl(const DialogTemplate& dialog, int id) {
  for (const ControlTemplate& control : dialog.controls) {
    if (control.id == id) return &control;
  }
  return nullptr;
}

}  // namespace vosk::ui
