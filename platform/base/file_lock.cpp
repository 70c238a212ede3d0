/*
 * Takes flock locks on a lock file, which is created if missing; the lock lasts as long as the
 * FileLock holds the descriptor. The constructor blocks until the lock is granted, while
 * TryExclusive returns nothing at once when someone else holds it.
 */
#include "base/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <system_error>

namespace vosk {

FileLock::FileLock(const std::filesystem::path& lock_path, Mode mode)
    : fd_(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
  if (!fd_) {
    throw std::system_error(errno, std::generic_category(),
                            "cannot open lock file " + lock_path.string());
  }
  int operation = mode == Mode::kExclusive ? LOCK_EX : LOCK_SH;
  // EINTR retries; any other failure throws with the path.
  while (::flock(fd_.get(), operation) != 0) {
    if (errno != EINTR) {
      throw std::system_error(errno, std::generic_category(), "cannot lock " + lock_path.string());
    }
  }
}

std::optional<FileLock> FileLock::TryExclusive(const std::filesystem::path& lock_path) {
  UniqueFd fd(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (!fd) {
    throw std::system_error(errno, std::generic_category(),
                            "cannot open lock file " + lock_path.string());
  }
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    // Held elsewhere: no lock is returned, and the opened descriptor is closed here.
    if (errno == EWOULDBLOCK) return std::nullopt;
    if (errno != EINTR) {
      throw std::system_error(errno, std::generic_category(), "cannot lock " + lock_path.string());
    }
  }
  return FileLock(std::move(fd));
}

}  // namespace vosk
