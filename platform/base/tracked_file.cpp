#include "base/tracked_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/unique_fd.h"

namespace vosk {
namespace {

[[noreturn]] void ThrowErrno(const std::string& what, const std::filesystem::path& path) {
  throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

}  // namespace

bool TrackedFile::Identity::operator==(const Identity& other) const {
  return exists == other.exists && device == other.device && inode == other.inode &&
         size == other.size && modified.tv_sec == other.modified.tv_sec &&
         modified.tv_nsec == other.modified.tv_nsec;
}

TrackedFile::Outcome TrackedFile::OpenIfChanged(UniqueFd& file) {
  // An unchanged file, the common case, costs one stat. A file replaced
  // between the stat and the open is read as the newer one; its identity
  // then differs from the one kept and it is read once more next time.
  struct stat before {};
  if (read_once_ && seen_.exists && ::stat(path_.c_str(), &before) == 0 &&
      Identity{true, before.st_dev, before.st_ino, before.st_size, before.st_mtim} == seen_) {
    return Outcome::kUnchanged;
  }
  UniqueFd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    if (errno != ENOENT) ThrowErrno("cannot open", path_);
    const bool was_missing = read_once_ && !seen_.exists;
    seen_ = Identity{};
    read_once_ = true;
    return was_missing ? Outcome::kUnchanged : Outcome::kMissing;
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) ThrowErrno("cannot stat", path_);
  const Identity identity{true, status.st_dev, status.st_ino, status.st_size, status.st_mtim};
  if (read_once_ && identity == seen_) return Outcome::kUnchanged;
  seen_ = identity;
  read_once_ = true;
  file = std::move(fd);
  return Outcome::kChanged;
}

TrackedFile::Outcome TrackedFile::ReadIfChanged(std::vector<std::uint8_t>& bytes) {
  UniqueFd fd;
  const Outcome outcome = OpenIfChanged(fd);
  if (outcome != Outcome::kChanged) return outcome;
  bytes.assign(seen_size(), 0);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      Forget();  // what was opened was never read
      ThrowErrno("cannot read", path_);
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return Outcome::kChanged;
}

void TrackedFile::MarkCurrentAsSeen() {
  struct stat status {};
  if (::stat(path_.c_str(), &status) != 0) {
    read_once_ = false;  // read it afresh next time
    return;
  }
  seen_ = Identity{true, status.st_dev, status.st_ino, status.st_size, status.st_mtim};
  read_once_ = true;
}

}  // namespace vosk
