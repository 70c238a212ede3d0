// The Windows user-interface names the client's dialogs use, for the Linux
// target: window, dialog and control styles, list-view states and flags,
// message-box types and answers, and the few messages the dialogs name.
// Values are those of the platform's headers, so one dialog description
// serves every backend of the dialog layer.
#pragma once

#include "compat/base_types.h"
#include "compat/win32.h"

typedef LONG_PTR LRESULT;
typedef DWORD COLORREF;
struct SIZE {
  LONG cx;
  LONG cy;
};
#define RGB(r, g, b) \
  ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))

#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_VSCROLL 0x00200000u
#define WS_SYSMENU 0x00080000u
#define WS_GROUP 0x00020000u
#define WS_TABSTOP 0x00010000u
#define WS_EX_CLIENTEDGE 0x00000200u
#define WS_EX_APPWINDOW 0x00040000u

#define DS_SETFONT 0x40u
#define DS_MODALFRAME 0x80u
#define DS_FIXEDSYS 0x0008u
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

#define BS_PUSHBUTTON 0x0u
#define BS_DEFPUSHBUTTON 0x1u
#define BS_AUTOCHECKBOX 0x3u
#define BS_GROUPBOX 0x7u
#define SS_LEFT 0x0u
#define SS_ICON 0x3u
#define SS_NOPREFIX 0x80u
#define ES_AUTOHSCROLL 0x80u
#define CBS_DROPDOWN 0x2u
#define CBS_SORT 0x100u
#define CB_ERR (-1)

#define LVS_REPORT 0x0001u
#define LVS_LIST 0x0003u
#define LVS_SINGLESEL 0x0004u
#define LVS_SHOWSELALWAYS 0x0008u
#define LVS_ALIGNLEFT 0x0800u
#define LVS_EX_GRIDLINES 0x00000001u
#define LVS_EX_FULLROWSELECT 0x00000020u
#define LVIS_FOCUSED 0x0001u
#define LVIS_SELECTED 0x0002u
#define LVNI_ALL 0x0000u
#define LVNI_FOCUSED 0x0001u
#define LVNI_SELECTED 0x0002u
#define LVCFMT_LEFT 0x0000
#define LVCFMT_CENTER 0x0002

#define DTS_UPDOWN 0x0001u
#define DTS_TIMEFORMAT 0x0009u
#define DTS_RIGHTALIGN 0x0020u

#define MB_OKCANCEL 0x00000001u
#define MB_YESNO 0x00000004u
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONWARNING 0x00000030u
#define MB_ICONINFORMATION 0x00000040u
#define MB_TYPEMASK 0x0000000Fu
#define MB_ICONMASK 0x000000F0u
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7

#define BN_CLICKED 0
#define CBN_SELCHANGE 1

#define WM_CLOSE 0x0010
#define WM_USER 0x0400
#define SM_CXICON 11
#define SM_CYICON 12
