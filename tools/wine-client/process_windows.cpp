/*
 * Starts the client and finds its top-level windows by enumerating every top-level window and
 * keeping those whose owning process id matches. The waits poll every kPollMs against a
 * GetTickCount64 deadline kWaitMs ahead. Messages to the client go through Ask, which uses
 * SendMessageTimeoutW so that a hung client yields nullopt instead of blocking. TextOf is built on
 * Ask, and the enumeration callback fills each TopWindow through ClassOf and TextOf. ClientProcess
 * owns the process handle.
 */
#include "process_windows.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>

namespace vosk::wineclient {
namespace {

// With kWaitMs at 30000, a wait takes about 300 looks before it gives up.
constexpr DWORD kPollMs = 100;
constexpr UINT kAnswerMs = 5000;
// The dialog manager's window class.
constexpr wchar_t kDialogClass[] = L"#32770";

// Carried through EnumWindows' LPARAM; `found` refers to the caller's vector, so the search must
// not outlive it.
struct TopWindowSearch {
  DWORD processId;
  std::vector<TopWindow>& found;
};

// Always returns TRUE so that enumeration visits every top-level window, not just up to the first
// match.
BOOL CALLBACK CollectTopWindow(HWND window, LPARAM context) {
  auto& search = *reinterpret_cast<TopWindowSearch*>(context);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == search.processId) {
    search.found.push_back(
        TopWindow{window, ClassOf(window), TextOf(window), IsWindowVisible(window) != FALSE});
  }
  return TRUE;
}

}  // namespace

ClientProcess::~ClientProcess() {
  if (m_process == nullptr) return;
  // A zero timeout returns WAIT_TIMEOUT only while the process still runs; it is then ended with
  // exit code 1. The handle is closed in both cases.
  if (WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT) TerminateProcess(m_process, 1);
  CloseHandle(m_process);
}

bool ClientProcess::Start(const std::wstring& path) {
  // The quoted path becomes the first argument, so a path with spaces stays one argument; data()
  // gives the writable buffer CreateProcessW requires.
  std::wstring commandLine = L"\"" + path + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &started)) {
    std::printf("CreateProcess failed: error %lu\n", GetLastError());
    return false;
  }
  // Only the process handle is kept; the thread handle is closed at once.
  CloseHandle(started.hThread);
  m_process = started.hProcess;
  m_processId = started.dwProcessId;
  return true;
}

bool ClientProcess::WaitForExit(DWORD& code) {
  // `code` is set only on the true path.
  if (WaitForSingleObject(m_process, kWaitMs) != WAIT_OBJECT_0) return false;
  return GetExitCodeProcess(m_process, &code) != FALSE;
}

std::vector<TopWindow> TopWindowsOf(DWORD processId) {
  std::vector<TopWindow> windows;
  TopWindowSearch search{processId, windows};
  EnumWindows(&CollectTopWindow, reinterpret_cast<LPARAM>(&search));
  return windows;
}

HWND WaitForDialog(DWORD processId, const std::wstring& caption) {
  const ULONGLONG deadline = GetTickCount64() + kWaitMs;
  // Only a visible window of the dialog class with exactly this caption counts, so a hidden dialog
  // with that caption is passed over.
  do {
    for (const TopWindow& top : TopWindowsOf(processId)) {
      if (top.visible && top.className == kDialogClass && top.caption == caption) {
        return top.window;
      }
    }
    Sleep(kPollMs);
  } while (GetTickCount64() < deadline);
  return nullptr;
}

bool WaitUntilGone(HWND window) {
  const ULONGLONG deadline = GetTickCount64() + kWaitMs;
  // Returns true at once when the window is already destroyed or hidden; hiding counts as gone.
  while (IsWindow(window) && IsWindowVisible(window)) {
    if (GetTickCount64() >= deadline) return false;
    Sleep(kPollMs);
  }
  return true;
}

void PrintTopWindows(DWORD processId) {
  std::printf("top-level windows of the client:\n");
  for (const TopWindow& top : TopWindowsOf(processId)) {
    std::printf("  %p class \"%ls\" caption \"%ls\"%s\n", static_cast<void*>(top.window),
                top.className.c_str(), Escaped(top.caption).c_str(),
                top.visible ? "" : " (hidden)");
  }
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  const int copied = GetClassNameW(window, name, static_cast<int>(std::size(name)));
  // GetClassNameW returns 0 on failure, which gives an empty name; names longer than 255
  // characters are cut.
  return std::wstring(name, copied > 0 ? static_cast<size_t>(copied) : 0);
}

std::optional<LRESULT> Ask(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR answer = 0;
  // SMTO_ABORTIFHUNG lets the call return early when the system counts the client as hung, rather
  // than waiting out kAnswerMs.
  if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kAnswerMs, &answer)) {
    return std::nullopt;
  }
  return static_cast<LRESULT>(answer);
}

std::wstring TextOf(HWND window) {
  const std::optional<LRESULT> length = Ask(window, WM_GETTEXTLENGTH, 0, 0);
  if (!length || *length < 0) return {};
  // One more than the length for the terminator, since WM_GETTEXT's size counts it: length 5 gives
  // a buffer of 6 holding up to 5 characters.
  std::wstring text(static_cast<size_t>(*length) + 1, L'\0');
  const std::optional<LRESULT> copied =
      Ask(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  if (!copied || *copied < 0) return {};
  // A text that grew between the two calls was cut to the buffer.
  text.resize(std::min(static_cast<size_t>(*copied), text.size() - 1));
  return text;
}

std::wstring Escaped(std::wstring_view text) {
  std::wstring line;
  for (const wchar_t c : text) {
    if (c == L'\r') {
      line += L"\\r";
    } else if (c == L'\n') {
      line += L"\\n";
    } else if (c >= 0x20 && c < 0x7F) {
      line += c;
    } else {
      wchar_t code[8] = {};
      swprintf(code, std::size(code), L"\\u%04X", static_cast<unsigned>(c));
      line += code;
    }
  }
  return line;
}

}  // namespace vosk::wineclient
