// The thread's last error, the reported Windows version and the debugger
// output.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cwchar>
#include <filesystem>
#include <mutex>
#include <string>

#include "base/state_root.h"
#include "base/unique_fd.h"
#include "base/unusable_state.h"
#include "base/utf16.h"
#include "vosk_platform.h"
#include "win32/buffer_copy.h"
#include "win32/host_state.h"

namespace {

thread_local DWORD last_error = ERROR_SUCCESS;

}  // namespace

DWORD GetLastError() { return last_error; }

void SetLastError(DWORD error) { last_error = error; }

BOOL GetVersionExW(LPOSVERSIONINFOW info) {
  using vosk::win32::Fail;
  if (info == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  const DWORD size = info->dwOSVersionInfoSize;
  if (size != sizeof(OSVERSIONINFOW) && size != sizeof(OSVERSIONINFOEXW)) {
    return Fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
  }
  vosk::win32::WindowsVersion version;
  try {
    version = vosk::win32::ReadHostState().version;
  } catch (const std::exception& error) {
    vosk::ReportUnusableState("host", error);
    return Fail(ERROR_INVALID_DATA, FALSE);
  }
  info->dwMajorVersion = version.major;
  info->dwMinorVersion = version.minor;
  info->dwBuildNumber = version.build;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  const std::wstring pack = version.service_pack.substr(0, 127);
  pack.copy(info->szCSDVersion, pack.size());
  info->szCSDVersion[pack.size()] = L'\0';
  if (size == sizeof(OSVERSIONINFOEXW)) {
    auto* extended = reinterpret_cast<OSVERSIONINFOEXW*>(info);
    unsigned major = 0, minor = 0;
    std::swscanf(pack.c_str(), L"Service Pack %u.%u", &major, &minor);
    extended->wServicePackMajor = static_cast<WORD>(major);
    extended->wServicePackMinor = static_cast<WORD>(minor);
    extended->wSuiteMask = 0;
    extended->wProductType = 3;  // a server
    extended->wReserved = 0;
  }
  return TRUE;
}

namespace {

// The debugger output of every process of the state root goes to one file,
// "debug-output.log", kept as a debugger's viewer shows it: each call is
// one entry, ended by a line end when its text has none, and one append, so
// entries of processes and threads never interleave. The file stays open
// between calls, as a debugger's channel does: opening it for every entry
// made a client's listing of many shadow copies cost more here than on
// Windows. It is opened again for another state root, and when a look, at
// most once a second, finds it removed.
class DebugOutputLog {
 public:
  void Append(const std::string& entry) {
    const std::lock_guard lock(mutex_);
    std::filesystem::path path = vosk::StateRoot() / "debug-output.log";
    if (!log_ || path != path_ || Removed()) {
      log_.Reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
      path_ = std::move(path);
      looked_ = std::chrono::steady_clock::now();
    }
    if (log_) (void)!::write(log_.get(), entry.data(), entry.size());
  }

 private:
  // REQUIRES: mutex_ held.
  bool Removed() {
    const auto now = std::chrono::steady_clock::now();
    if (now - looked_ < std::chrono::seconds(1)) return false;
    looked_ = now;
    struct stat status {};
    return ::fstat(log_.get(), &status) != 0 || status.st_nlink == 0;
  }

  std::mutex mutex_;
  std::filesystem::path path_;                    // GUARDED_BY(mutex_)
  vosk::UniqueFd log_;                            // GUARDED_BY(mutex_)
  std::chrono::steady_clock::time_point looked_;  // GUARDED_BY(mutex_)
};

DebugOutputLog debug_output_log;

}  // namespace

void OutputDebugStringW(LPCWSTR text) {
  if (text == nullptr) return;
  try {
    std::string entry = vosk::ToUtf8(text);
    if (entry.empty() || entry.back() != '\n') entry += '\n';
    debug_output_log.Append(entry);
  } catch (const std::exception&) {
    // Debugger output is best effort, as on Windows with no debugger.
  }
}
