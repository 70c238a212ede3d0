// The client's dialog templates (the main dialog 102, the About box 100 and
// the schedule dialog 131), its resource ids and its string table, as data
// that every backend of the dialog layer renders.
//
// Threading: immutable data.
#pragma once

#include <string>

#include "ui/dialog_template.h"

namespace vosk::client {

inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDD_VVSSCLIENT_DIALOG = 102;
inline constexpr int IDR_MAINFRAME = 128;
inline constexpr int IDD_SCHEDULE = 131;
inline constexpr int IDB_VOLUMES = 132;

inline constexpr int IDC_SNAPSHOT_LIST = 1000;
inline constexpr int IDC_CREATE = 1001;
inline constexpr int IDC_DELETE = 1002;
inline constexpr int IDC_SCHEDULE = 1003;
inline constexpr int IDC_EXPOSE = 1005;
inline constexpr int IDC_ENABLE_SCHEDULE = 1023;
inline constexpr int IDC_SCHEDULE_KIND = 1025;
inline constexpr int IDC_START_TIME = 1026;
inline constexpr int IDC_WEEKLY_GROUP = 1029;
inline constexpr int IDC_SUNDAY = 1030;  // Sunday + day bit, up to Saturday 1036
inline constexpr int IDC_VOLUME_LIST = 1038;
inline constexpr int IDC_EXIT = 1039;
inline constexpr int IDC_VREPLICA = 1040;
inline constexpr int IDC_ABOUT_TEXT = 1041;

inline constexpr UINT IDM_ABOUTBOX = 0x0010;

extern const ui::DialogTemplate kMainDialogTemplate;
extern const ui::DialogTemplate kAboutDialogTemplate;
extern const ui::DialogTemplate kScheduleDialogTemplate;

// The string table's text with `id`; empty when it has none.
std::wstring LoadResourceString(int id);

}  // namespace vosk::client
