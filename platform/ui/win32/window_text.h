// A window's text, as GetWindowTextW gives it, whatever its length.
//
// Threading: any thread; a window of another thread is asked with a
// message, which that thread must answer.
#pragma once

#include <string>

#include "vosk_platform.h"

namespace vosk::ui {

// Empty for a window that has no text or is no window.
std::wstring WindowText(HWND window);

}  // namespace vosk::ui
