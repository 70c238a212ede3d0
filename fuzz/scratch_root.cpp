#include "fuzz/scratch_root.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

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
  const std::filesystem::path file = ScratchRoot() / name;
  const std::filesystem::path temporary = file.string() + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + temporary.string());
  }
  std::filesystem::rename(temporary, file);
}

void RemoveFile(std::string_view name) {
  std::error_code error;
  std::filesystem::remove(ScratchRoot() / name, error);
}

}  // namespace vosk::fuzz
