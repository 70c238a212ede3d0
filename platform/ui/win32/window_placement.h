// Where a top-level window of the dialog layer appears.
//
// Threading: the window's thread.
#pragma once

#include "vosk_platform.h"

namespace vosk::ui {

inline int Width(const RECT& rect) { return rect.right - rect.left; }
inline int Height(const RECT& rect) { return rect.bottom - rect.top; }

// Centres `window` over its owner while the owner is on screen, else over
// the work area of the nearest monitor, and keeps it inside that work area.
void CentreWindow(HWND window);

}  // namespace vosk::ui
