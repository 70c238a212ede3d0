// The contract's machine on Windows: the system itself (Wine's in CI). The
// scratch folders live in C:\ under the process's id, so that two runs
// never meet.
#include <filesystem>

#include "contract/contract_world.h"
#include "contract/contract_world_side.h"
#include "testing/wine.h"
#include "vosk_platform.h"

namespace vosk::contract {

Implementation Answering() {
  // One build answers for both Wine and Windows, decided at run time.
  return RunningUnderWine() ? Implementation::kWine : Implementation::kWindows;
}

void SetProcessVariable(const std::wstring& name, const std::wstring& value) {
  ::SetEnvironmentVariableW(name.c_str(), value.c_str());
}

std::optional<std::wstring> PlatformFromUtf8(std::string_view bytes) {
  // Returns early because a zero input length would make the conversion call fail.
  if (bytes.empty()) return std::wstring();
  const int size = static_cast<int>(bytes.size());
  // The first call measures the UTF-16 length and the second fills it in; with an explicit input
  // length no terminator is written, so the wstring holds exactly the text.
  const int needed = ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), size, nullptr, 0);
  std::wstring text(static_cast<std::size_t>(needed), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), size, text.data(), needed);
  return text;
}

std::optional<std::string> PlatformToUtf8(std::wstring_view text) {
  // Same early return and measure-then-fill pattern as PlatformFromUtf8.
  if (text.empty()) return std::string();
  const int size = static_cast<int>(text.size());
  const int needed =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(needed), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, bytes.data(), needed, nullptr, nullptr);
  return bytes;
}

namespace side {

std::wstring NewScratchPath() {
  static int made = 0;
  // The process id keeps two runs apart and the counter keeps folders of one run apart: process
  // 4242 makes C:\vosk-contract-4242-1, then -2.
  return L"C:\\vosk-contract-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
         std::to_wstring(++made);
}

// On Windows a scratch folder's path is already a host path.
std::filesystem::path HostPath(const std::wstring& windows_path) { return windows_path; }

// Sets hidden as the file's only attribute.
void Hide(const std::filesystem::path& file) {
  ::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN);
}

}  // namespace side
}  // namespace vosk::contract
