// A dialog template for the dialog layer's tests: one control of each kind
// the client uses, texts with mnemonics, combo entries out of order, a
// disabled button, and a list view in report mode with multiple selection
// beside one in list mode with single selection.
//
// Threading: immutable data.
#pragma once

#include <array>
#include <string_view>

#include "ui/dialog_template.h"

namespace vosk::ui::kinds {

constexpr std::array<std::wstring_view, 3> kUnsortedItems = {L"Weekly", L"daily", L"Monthly"};
constexpr int kButton = 10, kCheck = 11, kGroup = 12, kStatic = 13, kEdit = 14, kCombo = 15,
              kPicker = 16, kList = 17, kDisabled = 18, kSingle = 19;
constexpr std::array kControls = {
    ControlTemplate{kGroup, ControlKind::kGroupBox, L"&Group", {4, 4, 150, 90}, BS_GROUPBOX},
    ControlTemplate{kButton,
                    ControlKind::kPushButton,
                    L"&Create",
                    {10, 16, 50, 14},
                    BS_DEFPUSHBUTTON | WS_TABSTOP},
    ControlTemplate{
        kCheck, ControlKind::kCheckBox, L"&Enable", {70, 16, 60, 10}, BS_AUTOCHECKBOX | WS_TABSTOP},
    ControlTemplate{
        kStatic, ControlKind::kStaticText, L"&Volume && path:", {10, 34, 80, 8}, SS_LEFT},
    ControlTemplate{kEdit, ControlKind::kEdit, L"", {10, 44, 80, 12}, WS_TABSTOP},
    ControlTemplate{kCombo,
                    ControlKind::kComboBox,
                    L"",
                    {10, 60, 80, 40},
                    CBS_DROPDOWN | CBS_SORT | WS_TABSTOP,
                    0,
                    kUnsortedItems},
    ControlTemplate{
        kPicker, ControlKind::kTimePicker, L"", {100, 60, 50, 12}, DTS_TIMEFORMAT | WS_TABSTOP},
    ControlTemplate{
        kList, ControlKind::kListView, L"", {160, 4, 80, 90}, LVS_REPORT | WS_BORDER | WS_TABSTOP},
    ControlTemplate{kDisabled,
                    ControlKind::kPushButton,
                    L"Later",
                    {100, 76, 50, 14},
                    BS_PUSHBUTTON | WS_DISABLED | WS_TABSTOP},
    ControlTemplate{kSingle,
                    ControlKind::kListView,
                    L"",
                    {246, 4, 80, 90},
                    LVS_LIST | LVS_SINGLESEL | WS_BORDER | WS_TABSTOP},
};
constexpr DialogTemplate kTemplate = {
    900, L"Kinds", {0, 0, 332, 100}, L"MS Shell Dlg", 8, DS_SETFONT | WS_CAPTION | WS_SYSMENU,
    0,   kControls};

}  // namespace vosk::ui::kinds
