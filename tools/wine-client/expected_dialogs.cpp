/*
 * Holds the expected control lists of the main, About and unscheduled Schedule dialogs, and the
 * snapshot list's column headings, as constant arrays that the four functions hand out as spans.
 * Each entry pairs a control id with its window class, its text and, in the Schedule list only,
 * whether the control must be enabled. Main and About entries give no enabled state, so they take
 * ExpectedControl's default.
 */
#include "expected_dialogs.h"

#include <array>

namespace vosk::wineclient {
namespace {

constexpr std::wstring_view kButton = L"Button";
constexpr std::wstring_view kStatic = L"Static";
// Unnamed labels in a template carry id -1, so several entries share it and the id alone does not
// single one out.
constexpr int kStaticId = -1;
constexpr Expect kOn = Expect::kEnabled;
constexpr Expect kOff = Expect::kDisabled;
constexpr std::wstring_view kIcon128(L"\xFFFF\x0080", 2);

constexpr std::array kMain = {
    ExpectedControl{kVolumeListId, L"SysListView32", L""},
    ExpectedControl{kSnapshotListId, L"SysListView32", L""},
    ExpectedControl{1001, kButton, L"Create"},
    ExpectedControl{1002, kButton, L"Delete"},
    ExpectedControl{1005, kButton, L"Expose"},
    ExpectedControl{kScheduleButtonId, kButton, L"Schedule"},
    ExpectedControl{kExitButtonId, kButton, L"Exit"},
    ExpectedControl{kStaticId, kStatic, L"Volume:"},
};

constexpr std::array kAbout = {
    // The icon control's text is the template's ordinal of icon 128.
    ExpectedControl{kStaticId, kStatic, kIcon128},
    ExpectedControl{kAboutTextId, kStatic, L"Lumarra M3100 VSS Client\nBuild number 1.0.0.2"},
    ExpectedControl{IDOK, kButton, L"OK"},
};

// The day boxes are listed Mon to Sat, then Sun, so their ids run kSundayId + 1 to + 6, that is
// 1031 to 1036, and then 1030. The weekly box 1029 and every day box start disabled.
constexpr std::array kUnscheduled = {
    ExpectedControl{kEnableScheduleId, kButton, L"Enable schedule", kOn},
    ExpectedControl{kStaticId, kStatic, L"Schedule Task:"},
    ExpectedControl{kScheduleKindId, L"ComboBox", L"Daily", kOff},
    ExpectedControl{kStaticId, kStatic, L"Start Time:"},
    // The picker's text is its time in the format " hh : mm  tt".
    ExpectedControl{kStartTimeId, L"SysDateTimePick32", L" 12 : 00  AM", kOff},
    ExpectedControl{1029, kButton, L"Schedule Task Weekly", kOff},
    ExpectedControl{kSundayId + 1, kButton, L"Mon", kOff},
    ExpectedControl{kSundayId + 2, kButton, L"Tue", kOff},
    ExpectedControl{kSundayId + 3, kButton, L"Wed", kOff},
    ExpectedControl{kSundayId + 4, kButton, L"Thu", kOff},
    ExpectedControl{kSundayId + 5, kButton, L"Fri", kOff},
    ExpectedControl{kSundayId + 6, kButton, L"Sat", kOff},
    ExpectedControl{kSundayId, kButton, L"Sun", kOff},
    ExpectedControl{IDOK, kButton, L"OK", kOn},
    ExpectedControl{IDCANCEL, kButton, L"Cancel", kOn},
};

// The explicit size of 4 makes a fifth heading a compile error; a missing one would be padded with
// an empty view.
constexpr std::array<std::wstring_view, 4> kColumns = {L"No.", L"Exposed Name", L"Creation Time",
                                                       L"Provider"};

}  // namespace

// The spans view arrays of static storage, so they stay valid for the whole run.
std::span<const ExpectedControl> MainDialogControls() { return kMain; }
std::span<const ExpectedControl> AboutControls() { return kAbout; }
std::span<const ExpectedControl> UnscheduledScheduleControls() { return kUnscheduled; }
std::span<const std::wstring_view> SnapshotColumns() { return kColumns; }

}  // namespace vosk::wineclient
