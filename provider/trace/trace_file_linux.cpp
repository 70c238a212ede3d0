// The trace log on Linux: the "system drive" is the directory that
// SystemDrive names, when that is an absolute path in canonical form other
// than the file system's root, else "system-drive" under the state root. Lines are written
// with CR LF line ends, as on Windows, so the file reads the same.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/state_root.h"
#include "base/unique_fd.h"
#include "provider/trace/provider_trace.h"

namespace {

// A relative path would follow the host process's working directory, and a
// path with "." or ".." parts, or the root itself, would put the log where
// no system drive is meant to be.
bool NamesADriveRoot(const std::filesystem::path& drive) {
  return drive.is_absolute() && drive == drive.lexically_normal() && drive.has_relative_path();
}

std::filesystem::path SystemDrive() {
  const char* drive = std::getenv("SystemDrive");
  if (drive != nullptr && NamesADriveRoot(drive)) return drive;
  const auto folder = vosk::StateRoot() / "system-drive";
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace

void ProviderTraceWrite(const char* line) {
  try {
    std::string text;
    for (const char* c = line; *c != '\0'; ++c) {
      if (*c == '\n') text += '\r';
      text += *c;
    }
    const auto path = SystemDrive() / "VoskVss.log";
    vosk::UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (file) (void)!::write(file.get(), text.data(), text.size());
  } catch (...) {
    // A line that cannot be written is dropped: tracing never fails the caller.
  }
}
