// A picture of a window as the screen shows it, caption and frame
// included, saved as a 24-bit BMP file.
//
// Threading: the driver's one thread.
#pragma once

#include <string>

#include "vosk_platform.h"

namespace vosk::wineclient {

// Copies the window's rectangle of the screen, so the window must be on
// top and painted; false (with a line saying why) when the picture could
// not be made or written.
[[nodiscard]] bool SaveWindowPicture(HWND window, const std::wstring& path);

}  // namespace vosk::wineclient
