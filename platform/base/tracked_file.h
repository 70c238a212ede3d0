// A file read again only when it changed: its identity (device, inode, size,
// modification time) is compared with the one last seen, so a store that
// another process replaced by rename is noticed, and an unchanged one costs
// one stat. The project's writers always replace a file (a new inode); an
// edit in place by hand is seen by its new modification time, unless it
// keeps the size and comes within the file system's timestamp tick of the
// change before it. Not thread-safe: the owner serialises calls.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <vector>

#include "base/unique_fd.h"

namespace vosk {

class TrackedFile {
 public:
  enum class Outcome { kUnchanged, kMissing, kChanged };

  explicit TrackedFile(std::filesystem::path path) : path_(std::move(path)) {}

  const std::filesystem::path& path() const { return path_; }

  // kChanged with the new content in `bytes`, kMissing when there is no
  // file (any more), kUnchanged when it is the file last seen. Throws
  // std::system_error naming the file.
  Outcome ReadIfChanged(std::vector<std::uint8_t>& bytes);

  // As ReadIfChanged, but kChanged gives the file open for reading at its
  // start in `file`, for an owner that reads a large file as it parses;
  // the file counts as seen, so an owner that cannot read it must Forget.
  Outcome OpenIfChanged(UniqueFd& file);

  // The size of the file last seen, in bytes.
  std::size_t seen_size() const { return static_cast<std::size_t>(seen_.size); }

  // Takes the file as it is now as seen: the owner wrote it itself.
  void MarkCurrentAsSeen();

  // Forgets the file last seen, so the next call reads it whatever it is:
  // the owner could not use what it read.
  void Forget() { read_once_ = false; }

 private:
  struct Identity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const Identity& other) const;
  };

  std::filesystem::path path_;
  Identity seen_;
  bool read_once_ = false;
};

}  // namespace vosk
