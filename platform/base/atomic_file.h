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

namespace vosk {

// Whether a replacement must also survive a power loss (flushed to disk) or
// only a crash of the writing process (renamed into place unflushed).
enum class Durability { kPowerLoss, kProcessCrash };

// Replaces `path` with `bytes`. Throws std::system_error naming the file.
void WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         Durability durability = Durability::kPowerLoss);

// The file's bytes, or nothing when it does not exist. Throws
// std::system_error naming the file for any other failure.
std::optional<std::vector<std::uint8_t>> TryReadFile(const std::filesystem::path& path);

}  // namespace vosk
