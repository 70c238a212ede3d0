#include "client/ui/dialog_templates.h"

#include <array>

namespace vosk::client {
namespace {

using ui::ControlKind;
using ui::IDC_STATIC;
using ui::ControlTemplate;

constexpr DWORD kModalPopup = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr std::wstring_view kFontFace = L"MS Shell Dlg";
constexpr short kFontPointSize = 8;

constexpr std::array kMainControls = {
    ControlTemplate{IDC_VOLUME_LIST, ControlKind::kListView, L"", {7, 19, 72, 130},
                    LVS_LIST | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_ALIGNLEFT | WS_BORDER |
                        WS_TABSTOP},
    ControlTemplate{IDC_SNAPSHOT_LIST, ControlKind::kListView, L"", {81, 7, 400, 142},
                    LVS_REPORT | LVS_SHOWSELALWAYS | LVS_ALIGNLEFT | WS_BORDER | WS_TABSTOP},
    ControlTemplate{IDC_CREATE, ControlKind::kPushButton, L"Create", {160, 165, 50, 16},
                    BS_PUSHBUTTON | WS_TABSTOP},
    ControlTemplate{IDC_DELETE, ControlKind::kPushButton, L"Delete", {220, 165, 50, 16},
                    BS_PUSHBUTTON | WS_TABSTOP},
    ControlTemplate{IDC_EXPOSE, ControlKind::kPushButton, L"Expose", {280, 165, 50, 16},
                    BS_PUSHBUTTON | WS_TABSTOP},
    ControlTemplate{IDC_SCHEDULE, ControlKind::kPushButton, L"Schedule", {340, 165, 50, 16},
                    BS_PUSHBUTTON | WS_TABSTOP},
    ControlTemplate{IDC_EXIT, ControlKind::kPushButton, L"Exit", {431, 165, 50, 16},
                    BS_DEFPUSHBUTTON | WS_TABSTOP},
    ControlTemplate{IDC_STATIC, ControlKind::kStaticText, L"Volume:", {10, 7, 36, 11}, SS_LEFT},
};

constexpr std::array kAboutControls = {
    ControlTemplate{IDC_STATIC, ControlKind::kIcon, L"", {11, 17, 20, 20}, SS_ICON, 0, {},
                    IDR_MAINFRAME},
    ControlTemplate{IDC_ABOUT_TEXT, ControlKind::kStaticText, L"", {39, 19, 150, 20},
                    SS_LEFT | SS_NOPREFIX},
    ControlTemplate{IDOK, ControlKind::kPushButton, L"OK", {190, 7, 50, 16},
                    BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP},
};

constexpr std::array<std::wstring_view, 2> kScheduleKinds = {L"Daily", L"Weekly"};

constexpr DWORD kDayBox = BS_AUTOCHECKBOX | WS_TABSTOP;

constexpr std::array kScheduleControls = {
    ControlTemplate{IDC_ENABLE_SCHEDULE, ControlKind::kCheckBox, L"Enable schedule",
                    {16, 7, 67, 10}, BS_AUTOCHECKBOX | WS_TABSTOP},
    ControlTemplate{IDC_STATIC, ControlKind::kStaticText, L"Schedule Task:", {29, 25, 58, 8},
                    SS_LEFT},
    ControlTemplate{IDC_SCHEDULE_KIND, ControlKind::kComboBox, L"", {28, 36, 76, 30},
                    CBS_DROPDOWN | CBS_SORT | WS_VSCROLL | WS_TABSTOP, 0, kScheduleKinds},
    ControlTemplate{IDC_STATIC, ControlKind::kStaticText, L"Start Time:", {115, 25, 65, 8},
                    SS_LEFT},
    ControlTemplate{IDC_START_TIME, ControlKind::kTimePicker, L"", {112, 36, 72, 15},
                    DTS_TIMEFORMAT | DTS_UPDOWN | DTS_RIGHTALIGN | WS_TABSTOP},
    ControlTemplate{IDC_WEEKLY_GROUP, ControlKind::kGroupBox, L"Schedule Task Weekly",
                    {28, 62, 157, 67}, BS_GROUPBOX},
    ControlTemplate{IDC_SUNDAY + 1, ControlKind::kCheckBox, L"Mon", {63, 74, 30, 10}, kDayBox},
    ControlTemplate{IDC_SUNDAY + 2, ControlKind::kCheckBox, L"Tue", {63, 86, 30, 10}, kDayBox},
    ControlTemplate{IDC_SUNDAY + 3, ControlKind::kCheckBox, L"Wed", {63, 98, 30, 10}, kDayBox},
    ControlTemplate{IDC_SUNDAY + 4, ControlKind::kCheckBox, L"Thu", {63, 110, 30, 10}, kDayBox},
    ControlTemplate{IDC_SUNDAY + 5, ControlKind::kCheckBox, L"Fri", {116, 74, 30, 10}, kDayBox},
    ControlTemplate{IDC_SUNDAY + 6, ControlKind::kCheckBox, L"Sat", {116, 86, 30, 10}, kDayBox},
    ControlTemplate{IDC_SUNDAY, ControlKind::kCheckBox, L"Sun", {116, 98, 31, 10}, kDayBox},
    ControlTemplate{IDOK, ControlKind::kPushButton, L"OK", {39, 140, 50, 16},
                    BS_DEFPUSHBUTTON | WS_TABSTOP},
    ControlTemplate{IDCANCEL, ControlKind::kPushButton, L"Cancel", {110, 140, 50, 16},
                    BS_PUSHBUTTON | WS_TABSTOP},
};

}  // namespace

const ui::DialogTemplate kMainDialogTemplate = {
    IDD_VVSSCLIENT_DIALOG, L"Lumarra M3100 VSS Client", {0, 0, 488, 188}, kFontFace,
    kFontPointSize, kModalPopup, WS_EX_APPWINDOW, kMainControls};

const ui::DialogTemplate kAboutDialogTemplate = {
    IDD_ABOUTBOX, L"About Lumarra M3100 VSS Client", {0, 0, 247, 54}, kFontFace,
    kFontPointSize, kModalPopup, 0, kAboutControls};

const ui::DialogTemplate kScheduleDialogTemplate = {
    IDD_SCHEDULE, L"Schedule", {0, 0, 197, 163}, kFontFace, kFontPointSize, kModalPopup, 0,
    kScheduleControls};

std::wstring LoadResourceString(int id) {
  return id == IDS_ABOUTBOX ? L"&About Lumarra M3100 VSS Client" : std::wstring();
}

}  // namespace vosk::client
