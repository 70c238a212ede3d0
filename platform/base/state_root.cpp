#include "base/state_root.h"

#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <system_error>

namespace vosk {

std::filesystem::path StateRoot() {
  std::filesystem::path root;
  if (const char* configured = std::getenv("VOSK_ROOT"); configured && *configured) {
    root = configured;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    root = std::filesystem::path(home) / ".local" / "state" / "vosk";
  } else {
    throw std::runtime_error("neither VOSK_ROOT nor HOME is set: no state root");
  }
  // Asked for at every command of the emulated array: the directory is made
  // once per root, not looked up each time.
  static std::mutex mutex;
  static std::filesystem::path made;
  std::lock_guard guard(mutex);
  if (root == made) return root;
  std::error_code error;
  std::filesystem::create_directories(root, error);
  if (error) {
    throw std::runtime_error("cannot create the state root " + root.string() + ": " +
                             error.message());
  }
  made = root;
  return root;
}

}  // namespace vosk
