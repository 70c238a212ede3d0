// The machine a contract row runs on, the same names on both targets: on
// Linux the stand-ins over a host made for the test program (C: and D: on
// two disks of a fresh state root), on Windows the system itself, which in
// CI is Wine's. The rows never reach the machine in any other way, so one
// source states what the platform does and runs against every
// implementation we can reach. Not thread-safe: the rows run on the test
// program's main thread.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace vosk::contract {

enum class Implementation { kStandIn, kWine, kWindows };

// Which implementation answers the rows of this run.
Implementation Answering();

// A row that an implementation is known to fail names the reason and is
// skipped there, never dropped.
#define VOSK_CONTRACT_SKIP_UNDER(implementation, reason)                                   \
  do {                                                                                     \
    if (::vosk::contract::Answering() == ::vosk::contract::Implementation::implementation) \
      GTEST_SKIP() << (reason);                                                            \
  } while (false)

// The letter of a drive that does not exist: the first free one from Q.
wchar_t MissingDriveLetter();

// The system's own variable for the example: the stand-in's host and a
// Windows host both define it.
void SetProcessVariable(const std::wstring& name, const std::wstring& value);

// The platform's own UTF-8 conversions (MultiByteToWideChar and
// WideCharToMultiByte with CP_UTF8); nothing on Linux, where the stand-ins
// have none and the code converts with base's own.
std::optional<std::wstring> PlatformFromUtf8(std::string_view bytes);
std::optional<std::string> PlatformToUtf8(std::wstring_view text);

// A fresh, empty folder on the boot volume C: for one test, removed with
// what it holds when the object goes. Paths it returns are Windows paths.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // "C:\...\scratch-N", without a final backslash.
  const std::wstring& path() const { return path_; }
  std::wstring Below(const std::wstring& relative) const { return path_ + L"\\" + relative; }

  // Makes a folder (and its parents) or a file holding `text`, below the
  // scratch folder, through the host rather than the calls under test.
  void MakeFolder(const std::wstring& relative) const;
  void MakeFile(const std::wstring& relative, const std::string& text) const;
  // A hidden file: a name starting with a dot is hidden on the stand-in's
  // host; Windows gets the attribute as well.
  void MakeHiddenFile(const std::wstring& relative) const;

 private:
  std::wstring path_;
};

}  // namespace vosk::contract
