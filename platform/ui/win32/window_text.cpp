/*
 * The buffer is sized from the reported length plus the terminator, then trimmed to the count
 * actually copied.
 */
#include "ui/win32/window_text.h"

namespace vosk::ui {

std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  const int copied = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<size_t>(copied > 0 ? copied : 0));
  return text;
}

}  // namespace vosk::ui
