#include "ui/win32/win32_application.h"

#include <map>
#include <vector>

#include "base/scope_guard.h"
#include "ui/win32/win32_dialog.h"
#include "ui/win32/win32_folder_picker.h"

namespace vosk::ui {
namespace {

// The module's file name without folder and extension: "VVSSClient".
std::wstring ProgramTitle(HINSTANCE module) {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD copied = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (copied == 0) return {};
    // A path that fills the buffer was cut.
    if (copied < path.size()) {
      std::wstring name(path.data(), copied);
      name.erase(0, name.find_last_of(L"\\/") + 1);
      const size_t dot = name.find_last_of(L'.');
      if (dot != std::wstring::npos) name.erase(dot);
      return name;
    }
    path.resize(path.size() * 2);
  }
}

// Thread timers carry no context to their procedure, and they fire only on
// the thread that made them, so each thread keeps its own table.
thread_local std::map<UINT_PTR, TimerProc> threadTimers;

void CALLBACK OnThreadTimer(HWND, UINT, UINT_PTR timerId, DWORD) {
  const auto found = threadTimers.find(timerId);
  if (found == threadTimers.end()) return;
  // The proc may kill its own timer, which erases the entry.
  const TimerProc proc = found->second;
  proc(timerId);
}

}  // namespace

Win32Application::Win32Application(HINSTANCE module)
    : m_module(module), m_title(ProgramTitle(module)), m_dialogThread(GetCurrentThreadId()) {}

int Win32Application::RunModal(const DialogTemplate& dialogTemplate, DialogHandler& handler) {
  const bool isMain = !m_mainDialogRuns;
  Win32Dialog dialog(dialogTemplate, handler, m_module, isMain ? &m_mainWindow : nullptr);
  if (isMain) m_mainDialogRuns = true;
  const ScopeGuard forget([&] {
    DialogBinding::Attach(handler, nullptr);
    if (isMain) {
      m_mainWindow = nullptr;
      m_mainDialogRuns = false;
    }
  });
  DialogBinding::Attach(handler, &dialog);
  // The program's dialog resource with the template's id, expanded by the
  // build from the rows that made the template.
  const INT_PTR result = DialogBoxParamW(
      m_module, MAKEINTRESOURCEW(dialogTemplate.id), isMain ? nullptr : m_mainWindow.load(),
      &Win32Dialog::DialogProc, reinterpret_cast<LPARAM>(&dialog));
  return static_cast<int>(result);
}

int Win32Application::RunFolderPicker(const std::wstring& title, FolderPickerHandler& handler) {
  return RunWin32FolderPicker(m_mainWindow, title, handler);
}

int Win32Application::ShowMessageBox(const std::wstring& text, UINT type) {
  // A box belongs to the thread that calls MessageBoxW and disables its
  // owner. On the dialog thread the main dialog owns it; another thread's
  // box has no owner, runs its modal loop on that thread and so leaves every
  // window of the dialog thread usable.
  HWND owner = GetCurrentThreadId() == m_dialogThread ? m_mainWindow.load() : nullptr;
  return MessageBoxW(owner, text.c_str(), m_title.c_str(), type);
}

LRESULT Win32Application::SendMessageToDialog(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND window = m_mainWindow;
  if (window == nullptr) return 0;
  return SendMessageW(window, message, wParam, lParam);
}

bool Win32Application::PostMessageToDialog(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND window = m_mainWindow;
  if (window == nullptr) return false;
  return PostMessageW(window, message, wParam, lParam) != FALSE;
}

UINT_PTR Win32Application::SetThreadTimer(UINT elapseMs, TimerProc proc) {
  if (GetCurrentThreadId() != m_dialogThread || proc == nullptr) return 0;
  const UINT_PTR id = SetTimer(nullptr, 0, elapseMs, &OnThreadTimer);
  if (id != 0) threadTimers[id] = proc;
  return id;
}

bool Win32Application::KillThreadTimer(UINT_PTR timerId) {
  if (GetCurrentThreadId() != m_dialogThread) return false;
  if (threadTimers.erase(timerId) == 0) return false;
  return KillTimer(nullptr, timerId) != FALSE;
}

}  // namespace vosk::ui
