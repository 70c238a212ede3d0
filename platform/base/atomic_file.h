// Whole-file reads and crash-safe replacement. A replacement writes a
// temporary file beside the target, flushes it to disk and renames it over
// the target, so a reader, or a process killed at any moment, sees the old
// content or the new, never a mix. Callers that may write concurrently
// serialise with a FileLock; the temporary file's name is fixed, so one left
// behind by a killed writer is simply overwritten by the next.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "base/unique_fd.h"

namespace vosk {

// Whether a replacement must also survive a power loss (flushed to disk) or
// only a crash of the writing process (renamed into place unflushed).
enum class Durability { kPowerLoss, kProcessCrash };

// A replacement written piece by piece, for a file too large to be worth
// holding whole: the temporary file takes each piece as it comes, and
// Commit puts it in place. A replacement never committed leaves `path` as
// it was. Throws std::system_error naming the file. Not thread-safe.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(std::filesystem::path path,
                            Durability durability = Durability::kPowerLoss);

  void Append(std::span<const std::uint8_t> bytes);
  void Commit();

 private:
  std::filesystem::path path_;
  std::filesystem::path temporary_;
  Durability durability_;
  UniqueFd file_;
};

// Replaces `path` with `bytes`. Throws std::system_error naming the file.
void WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         Durability durability = Durability::kPowerLoss);

// The file's bytes, or nothing when it does not exist. Throws
// std::system_error naming the file for any other failure.
std::optional<std::vector<std::uint8_t>> TryReadFile(const std::filesystem::path& path);

}  // namespace vosk
