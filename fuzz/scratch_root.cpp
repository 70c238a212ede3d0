/*
 * Makes the scratch root once per process, through a function-local static Root built on the first
 * ScratchRoot call; PutFile and RemoveFile reach their files through that call, so either one
 * alone creates the directory and sets VOSK_ROOT first.
 */
#include "fuzz/scratch_root.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "base/atomic_file.h"

namespace vosk::fuzz {
namespace {

std::filesystem::path Parent() {
  if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir != nullptr && *tmpdir != '\0') {
    return tmpdir;
  }
  std::error_code error;
  if (std::filesystem::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0) {
    return "/dev/shm";
  }
  return "/tmp";
}

class Root {
 public:
  Root() {
    std::string pattern = (Parent() / "vosk-fuzz-XXXXXX").string();
    // mkdtemp rewrites the X's of the pattern in place, so path_ takes the real name only after it
    // succeeds; a failure throws out of the first ScratchRoot call.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
    path_ = pattern;
    ::setenv("VOSK_ROOT", path_.c_str(), 1);
  }
  ~Root() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace

const std::filesystem::path& ScratchRoot() {
  static const Root root;
  return root.path();
}

void PutFile(std::string_view name, std::span<const std::uint8_t> bytes) {
  WriteFileAtomically(ScratchRoot() / name, bytes, Durability::kProcessCrash);
}

void RemoveFile(std::string_view name) {
  std::error_code error;
  std::filesystem::remove(ScratchRoot() / name, error);
}

}  // namespace vosk::fuzz
