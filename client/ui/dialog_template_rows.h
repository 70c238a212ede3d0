// The client's dialog templates (the main dialog 102, the About box 100 and
// the schedule dialog 131), written once as rows that two readers expand:
// dialog_templates.cpp into the dialog layer's templates, which every
// backend renders, and the Windows program's resource script into its
// DIALOGEX resources. The resource compiler reads this file through the C
// preprocessor, so it holds definitions only.
//
// A dialog's DIALOG list calls
//   DIALOG(id, caption, x, y, cx, cy, style, exStyle)
// and its CONTROLS list calls, for each control in tab order,
//   CONTROL(kind, id, text, x, y, cx, cy, style)  or
//   ICON(id, iconId, x, y, cx, cy, style)
// Positions and sizes are in dialog units, `kind` is a ControlKind without
// its k (PushButton, CheckBox, ...), and a control's style holds its kind's
// styles and the WS_ ones beyond WS_CHILD | WS_VISIBLE, which every control
// has. Every dialog uses the font VVSS_DIALOG_FONT_SIZE, VVSS_DIALOG_FONT_FACE.
#pragma once

#include "client/ui/resource_ids.h"

#define VVSS_DIALOG_FONT_FACE "MS Shell Dlg"
#define VVSS_DIALOG_FONT_SIZE 8

#define VVSS_MODAL_POPUP (DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU)

#define VVSS_MAIN_DIALOG(DIALOG)                                                            \
  DIALOG(IDD_VVSSCLIENT_DIALOG, "Lumarra M3100 VSS Client", 0, 0, 488, 188, VVSS_MODAL_POPUP, \
         WS_EX_APPWINDOW)

#define VVSS_MAIN_CONTROLS(CONTROL, ICON)                                                   \
  CONTROL(ListView, IDC_VOLUME_LIST, "", 7, 19, 72, 130,                                    \
          LVS_LIST | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_ALIGNLEFT | WS_BORDER |        \
              WS_TABSTOP)                                                                   \
  CONTROL(ListView, IDC_SNAPSHOT_LIST, "", 81, 7, 400, 142,                                 \
          LVS_REPORT | LVS_SHOWSELALWAYS | LVS_ALIGNLEFT | WS_BORDER | WS_TABSTOP)          \
  CONTROL(PushButton, IDC_CREATE, "Create", 160, 165, 50, 16, BS_PUSHBUTTON | WS_TABSTOP)   \
  CONTROL(PushButton, IDC_DELETE, "Delete", 220, 165, 50, 16, BS_PUSHBUTTON | WS_TABSTOP)   \
  CONTROL(PushButton, IDC_EXPOSE, "Expose", 280, 165, 50, 16, BS_PUSHBUTTON | WS_TABSTOP)   \
  CONTROL(PushButton, IDC_SCHEDULE, "Schedule", 340, 165, 50, 16,                           \
          BS_PUSHBUTTON | WS_TABSTOP)                                                       \
  CONTROL(PushButton, IDC_EXIT, "Exit", 431, 165, 50, 16, BS_DEFPUSHBUTTON | WS_TABSTOP)    \
  CONTROL(StaticText, IDC_STATIC, "Volume:", 10, 7, 36, 11, SS_LEFT)

#define VVSS_ABOUT_DIALOG(DIALOG)                                                            \
  DIALOG(IDD_ABOUTBOX, "About Lumarra M3100 VSS Client", 0, 0, 247, 54, VVSS_MODAL_POPUP, 0)

#define VVSS_ABOUT_CONTROLS(CONTROL, ICON)                                                   \
  ICON(IDC_STATIC, IDR_MAINFRAME, 11, 17, 20, 20, SS_ICON)                                   \
  CONTROL(StaticText, IDC_ABOUT_TEXT, "", 39, 19, 150, 20, SS_LEFT | SS_NOPREFIX)            \
  CONTROL(PushButton, IDOK, "OK", 190, 7, 50, 16, BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP)

#define VVSS_SCHEDULE_DIALOG(DIALOG) \
  DIALOG(IDD_SCHEDULE, "Schedule", 0, 0, 197, 163, VVSS_MODAL_POPUP, 0)

#define VVSS_DAY_BOX (BS_AUTOCHECKBOX | WS_TABSTOP)

#define VVSS_SCHEDULE_CONTROLS(CONTROL, ICON)                                                \
  CONTROL(CheckBox, IDC_ENABLE_SCHEDULE, "Enable schedule", 16, 7, 67, 10,                   \
          BS_AUTOCHECKBOX | WS_TABSTOP)                                                      \
  CONTROL(StaticText, IDC_STATIC, "Schedule Task:", 29, 25, 58, 8, SS_LEFT)                  \
  CONTROL(ComboBox, IDC_SCHEDULE_KIND, "", 28, 36, 76, 30,                                   \
          CBS_DROPDOWN | CBS_SORT | WS_VSCROLL | WS_TABSTOP)                                 \
  CONTROL(StaticText, IDC_STATIC, "Start Time:", 115, 25, 65, 8, SS_LEFT)                    \
  CONTROL(TimePicker, IDC_START_TIME, "", 112, 36, 72, 15,                                   \
          DTS_TIMEFORMAT | DTS_UPDOWN | DTS_RIGHTALIGN | WS_TABSTOP)                         \
  CONTROL(GroupBox, IDC_WEEKLY_GROUP, "Schedule Task Weekly", 28, 62, 157, 67, BS_GROUPBOX)  \
  CONTROL(CheckBox, IDC_SUNDAY + 1, "Mon", 63, 74, 30, 10, VVSS_DAY_BOX)                     \
  CONTROL(CheckBox, IDC_SUNDAY + 2, "Tue", 63, 86, 30, 10, VVSS_DAY_BOX)                     \
  CONTROL(CheckBox, IDC_SUNDAY + 3, "Wed", 63, 98, 30, 10, VVSS_DAY_BOX)                     \
  CONTROL(CheckBox, IDC_SUNDAY + 4, "Thu", 63, 110, 30, 10, VVSS_DAY_BOX)                    \
  CONTROL(CheckBox, IDC_SUNDAY + 5, "Fri", 116, 74, 30, 10, VVSS_DAY_BOX)                    \
  CONTROL(CheckBox, IDC_SUNDAY + 6, "Sat", 116, 86, 30, 10, VVSS_DAY_BOX)                    \
  CONTROL(CheckBox, IDC_SUNDAY, "Sun", 116, 98, 31, 10, VVSS_DAY_BOX)                        \
  CONTROL(PushButton, IDOK, "OK", 39, 140, 50, 16, BS_DEFPUSHBUTTON | WS_TABSTOP)            \
  CONTROL(PushButton, IDCANCEL, "Cancel", 110, 140, 50, 16, BS_PUSHBUTTON | WS_TABSTOP)
