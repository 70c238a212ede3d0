// The client's process as the driver sees it: started from its path, and
// its top-level dialog windows found by caption. Every wait is bounded, so
// that a client that never shows a window, or never ends, fails the lane
// instead of holding it.
//
// Threading: the driver's one thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vosk_platform.h"

namespace vosk::wineclient {

// How long any one wait for the client lasts.
constexpr DWORD kWaitMs = 30000;

struct TopWindow {
  HWND window;
  std::wstring className;
  std::wstring caption;
  bool visible;
};

// A started program; ended by force when the driver lets go of it while it
// still runs, so that a failed check never leaves it behind.
class ClientProcess {
 public:
  ClientProcess() = default;
  ClientProcess(const ClientProcess&) = delete;
  ClientProcess& operator=(const ClientProcess&) = delete;
  ~ClientProcess();

  [[nodiscard]] bool Start(const std::wstring& path);
  HANDLE Handle() const { return m_process; }
  DWORD Id() const { return m_processId; }
  // True when the process ended within kWaitMs; its exit code in `code`.
  [[nodiscard]] bool WaitForExit(DWORD& code);

 private:
  HANDLE m_process = nullptr;
  DWORD m_processId = 0;
};

// Every top-level window of the process, visible or not.
std::vector<TopWindow> TopWindowsOf(DWORD processId);

// The visible dialog of the process with exactly this caption, waited for
// at most kWaitMs; nullptr when none came.
HWND WaitForDialog(DWORD processId, const std::wstring& caption);

// True when the window went (or was hidden) within kWaitMs.
[[nodiscard]] bool WaitUntilGone(HWND window);

void PrintTopWindows(DWORD processId);

std::wstring ClassOf(HWND window);

// The window's answer to a sent message; nullopt when it gave none within a
// few seconds, so that a hung client cannot hold the driver.
std::optional<LRESULT> Ask(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The window's text through WM_GETTEXT, which the system carries across
// processes; empty when the window does not answer in time.
std::wstring TextOf(HWND window);

// The text as one printable line: line ends and other characters outside
// printable ASCII as escapes (\r, \n, \uXXXX).
std::wstring Escaped(std::wstring_view text);

}  // namespace vosk::wineclient
