// Compile-time checks of the records the Win32 backend hands to the system
// and gets back in its notifications, at the offsets Windows gives them on
// a target with pointers of this size: built for both Windows widths.
#include <cstddef>

#include "vosk_platform.h"
// The common dialogs are outside the lean Windows header.
#include <commdlg.h>

namespace {

constexpr std::size_t kPtr = sizeof(void*);

static_assert(sizeof(NMHDR) == 3 * kPtr);
static_assert(offsetof(NMLISTVIEW, lParam) == (kPtr == 8 ? 56 : 40));
static_assert(sizeof(NMLISTVIEW) == (kPtr == 8 ? 64 : 44));
static_assert(sizeof(INITCOMMONCONTROLSEX) == 8);
static_assert(sizeof(MONITORINFO) == 40);
static_assert(offsetof(OPENFILENAMEW, lpfnHook) == (kPtr == 8 ? 120 : 68));
static_assert(sizeof(OPENFILENAMEW) == (kPtr == 8 ? 152 : 88));
static_assert(sizeof(OFNOTIFYW) == (kPtr == 8 ? 40 : 20));
static_assert(offsetof(LVCOLUMNW, pszText) == (kPtr == 8 ? 16 : 12));
static_assert(sizeof(LVCOLUMNW) == (kPtr == 8 ? 56 : 44));
static_assert(offsetof(LVITEMW, pszText) == (kPtr == 8 ? 24 : 20));
static_assert(offsetof(LVITEMW, lParam) == (kPtr == 8 ? 40 : 32));
static_assert(sizeof(LVITEMW) == (kPtr == 8 ? 88 : 60));

}  // namespace
