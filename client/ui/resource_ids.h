// The client's resource ids as plain definitions, the way a resource script
// reads them: the resource compiler includes this file as the code does.
//
// Threading: constants.
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_VVSSCLIENT_DIALOG 102
#define IDR_MAINFRAME 128
#define IDD_SCHEDULE 131
#define IDB_VOLUMES 132

#define IDC_SNAPSHOT_LIST 1000
#define IDC_CREATE 1001
#define IDC_DELETE 1002
#define IDC_SCHEDULE 1003
#define IDC_EXPOSE 1005
#define IDC_ENABLE_SCHEDULE 1023
#define IDC_SCHEDULE_KIND 1025
#define IDC_START_TIME 1026
#define IDC_WEEKLY_GROUP 1029
#define IDC_SUNDAY 1030  // Sunday + day bit, up to Saturday 1036
#define IDC_VOLUME_LIST 1038
#define IDC_EXIT 1039
#define IDC_VREPLICA 1040
#define IDC_ABOUT_TEXT 1041

#define IDM_ABOUTBOX 0x0010
