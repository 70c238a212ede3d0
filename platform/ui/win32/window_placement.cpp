/*
 * A window is centred on a reference rectangle: the owner's own rectangle while the owner is
 * visible and not minimised, otherwise the work area of the monitor nearest the owner, or nearest
 * the window itself.
 */
#include "ui/win32/window_placement.h"

namespace vosk::ui {
void CentreWindow(HWND window) {
  RECT windowRect{};
  GetWindowRect(window, &windowRect);
  HWND owner = GetWindow(window, GW_OWNER);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(owner != nullptr ? owner : window, MONITOR_DEFAULTTONEAREST),
                  &monitor);
  const RECT area = monitor.rcWork;
  RECT reference = area;
  if (owner != nullptr && IsWindowVisible(owner) && !IsIconic(owner))
    GetWindowRect(owner, &reference);
  int left = (reference.left + reference.right - Width(windowRect)) / 2;
  int top = (reference.top + reference.bottom - Height(windowRect)) / 2;
  // Right and bottom are clamped before left and top, so a window larger than the work area ends
  // up at its top-left corner.
  if (left + Width(windowRect) > area.right) left = area.right - Width(windowRect);
  if (top + Height(windowRect) > area.bottom) top = area.bottom - Height(windowRect);
  if (left < area.left) left = area.left;
  if (top < area.top) top = area.top;
  SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace vosk::ui
