// The main dialog's own window messages, all with wParam 0.
//
// Threading: constants.
#pragma once

#include "vosk_platform.h"

namespace vosk::client {

// Posted by the volume list's selection change: rebuild the snapshot list.
inline constexpr UINT WM_REFRESH_SNAPSHOTS = 0x0500;
// Sent by the engine for each shadow copy; lParam a VSS_SNAPSHOT_PROP valid
// during the call only.
inline constexpr UINT WM_SNAPSHOT_PROPERTIES = 0x0501;
// Posted by a due schedule; lParam the due volume's name.
inline constexpr UINT WM_SCHEDULE_DUE = 0x0502;
// Posted by a creation worker as its last act; lParam its argument.
inline constexpr UINT WM_CREATE_FINISHED = 0x0503;

}  // namespace vosk::client
