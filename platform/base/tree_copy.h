// A copy of a directory tree as an array's snapshot copies a disk, or the
// stand-in system provider a volume: every directory, regular file and
// symbolic link (copied as the link, never followed), with their permission
// bits and modification times; owners are not kept (the stand-ins run as
// one user). Each file's data is shared with
// its source where the file system can (FICLONE), else copied in the kernel
// (copy_file_range), else read and written. Thread-compatible: one copy per
// destination at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace vosk {

// From the fastest to the plainest; a copy falls back in this order.
enum class CopyMethod { kReflink, kCopyFileRange, kReadWrite };

// "reflink", "copy_file_range" and "read-write".
std::string_view CopyMethodName(CopyMethod method);
std::optional<CopyMethod> CopyMethodFromName(std::string_view name);

struct CopyStats {
  std::uint64_t files = 0;  // regular files
  std::uint64_t bytes = 0;  // their data
  // The plainest method any file needed; nothing when there was no file.
  std::optional<CopyMethod> method;
  std::chrono::microseconds elapsed{0};

  bool operator==(const CopyStats&) const = default;
};

// Copies the tree at `source` to `destination`, which must not exist yet,
// trying `first` and then the plainer methods for each file. Throws
// std::system_error or std::filesystem::filesystem_error naming the path,
// also for an entry that is no directory, regular file or link (a FIFO, a
// socket, a device); what was copied so far is left for the caller, which
// copies into a place it can remove.
CopyStats CopyTree(const std::filesystem::path& source, const std::filesystem::path& destination,
                   CopyMethod first = CopyMethod::kReflink);

}  // namespace vosk
