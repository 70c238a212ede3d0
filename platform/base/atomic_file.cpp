/*
 * Implements whole-file reads and temporary-then-rename replacement on POSIX descriptors.
 * AtomicFileWriter opens the temporary when it is built, Append writes through it, and Commit
 * flushes, renames and, for kPowerLoss, flushes the directory. WriteFileAtomically runs those
 * three in order, and every failure throws std::system_error carrying errno and the path.
 */
#include "base/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <system_error>

#include "base/unique_fd.h"

namespace vosk {
namespace {

[[noreturn]] void ThrowErrno(const std::string& what, const std::filesystem::path& path) {
  throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

// A write may take fewer bytes than asked: the span is advanced by what was taken and the rest is
// retried, and EINTR retries the same call.
void WriteAll(int fd, std::span<const std::uint8_t> bytes, const std::filesystem::path& path) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      ThrowErrno("cannot write", path);
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(std::filesystem::path path, Durability durability)
    : path_(std::move(path)), temporary_(path_.string() + ".tmp"), durability_(durability) {
  // O_TRUNC empties a temporary left by an earlier writer, so its bytes never reach the target.
  file_.Reset(::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!file_) ThrowErrno("cannot create", temporary_);
}

void AtomicFileWriter::Append(std::span<const std::uint8_t> bytes) {
  WriteAll(file_.get(), bytes, temporary_);
}

void AtomicFileWriter::Commit() {
  const bool flush = durability_ == Durability::kPowerLoss;
  // The data is flushed before the rename; otherwise a power loss after it could leave the target
  // naming a file whose content is not on disk.
  if (flush && ::fsync(file_.get()) != 0) ThrowErrno("cannot flush", temporary_);
  file_.Reset();
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) ThrowErrno("cannot replace", path_);
  if (!flush) return;
  // The rename lives in the directory entry, so the directory is flushed too; a bare file name
  // means the current directory.
  std::filesystem::path directory = path_.parent_path().empty() ? "." : path_.parent_path();
  UniqueFd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir || ::fsync(dir.get()) != 0) ThrowErrno("cannot flush directory", directory);
}

void WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         Durability durability) {
  AtomicFileWriter file(path, durability);
  file.Append(bytes);
  file.Commit();
}

std::optional<std::vector<std::uint8_t>> TryReadFile(const std::filesystem::path& path) {
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) {
    // A missing file is the one failure reported as no content.
    if (errno == ENOENT) return std::nullopt;
    ThrowErrno("cannot open", path);
  }
  std::vector<std::uint8_t> content;
  std::uint8_t chunk[65536];
  for (;;) {
    ssize_t got = ::read(file.get(), chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      ThrowErrno("cannot read", path);
    }
    if (got == 0) break;
    content.insert(content.end(), chunk, chunk + got);
  }
  return content;
}

}  // namespace vosk
