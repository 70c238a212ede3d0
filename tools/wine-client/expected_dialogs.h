// What the client's dialogs must show: their captions and the controls of
// their templates, with ids, window classes and texts, written out here
// rather than taken from the client so that a wrong template is caught too.
//
// Threading: constant data.
#pragma once

#include <span>
#include <string_view>

#include "child_controls.h"

namespace vosk::wineclient {

inline constexpr std::wstring_view kProgramTitle = L"VVSSClient";
inline constexpr std::wstring_view kMainCaption = L"Lumarra M3100 VSS Client";
inline constexpr std::wstring_view kAboutCaption = L"About Lumarra M3100 VSS Client";
inline constexpr std::wstring_view kScheduleCaption = L"Schedule";

// The system's text for E_NOTIMPL, which Wine's VSS answers to every call.
inline constexpr std::wstring_view kNoVssText = L"Not implemented.";

inline constexpr int kSnapshotListId = 1000;
inline constexpr int kScheduleButtonId = 1003;
inline constexpr int kVolumeListId = 1038;
inline constexpr int kExitButtonId = 1039;
inline constexpr int kAboutTextId = 1041;
inline constexpr UINT kAboutCommand = 0x0010;
inline constexpr int kEnableScheduleId = 1023;
inline constexpr int kScheduleKindId = 1025;
inline constexpr int kStartTimeId = 1026;
inline constexpr int kSundayId = 1030;  // Sunday + day bit, up to Saturday 1036

std::span<const ExpectedControl> MainDialogControls();
std::span<const ExpectedControl> AboutControls();
// As a volume without a stored schedule opens it: only the check box, OK
// and Cancel enabled.
std::span<const ExpectedControl> UnscheduledScheduleControls();
std::span<const std::wstring_view> SnapshotColumns();

}  // namespace vosk::wineclient
