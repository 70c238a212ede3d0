// A cross-process lock held on a lock file for the lifetime of the object
// (flock). Each FileLock opens its own descriptor, so it serialises threads of
// one process as well as processes. The kernel drops the lock when its holder
// dies, so a killed process never leaves the lock held.
#pragma once

#include <filesystem>
#include <optional>

#include "base/unique_fd.h"

namespace vosk {

class FileLock {
 public:
  enum class Mode { kShared, kExclusive };

  // Blocks until the lock on `lock_path` (created if missing) is held.
  // Throws std::system_error naming the file.
  FileLock(const std::filesystem::path& lock_path, Mode mode);

  // The lock if nobody else holds it now, else nothing. Throws as above.
  static std::optional<FileLock> TryExclusive(const std::filesystem::path& lock_path);
  FileLock(FileLock&&) = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

}  // namespace vosk
