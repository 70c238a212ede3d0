/*
 * Copies a tree recursively with one TreeCopier per CopyTree call. Copy dispatches on lstat to the
 * directory, regular-file or symlink case. The copier carries the current data method from file to
 * file, so once a method answers that the file system cannot do it, it is never tried again for
 * the rest of the tree. The copier also counts files and bytes, which Stats reports together with
 * the method reached. Method names live in one table that is read in both directions.
 */
#include "base/tree_copy.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "base/unique_fd.h"

namespace vosk {
namespace {

// Each copy_file_range call and each read moves at most 1 << 20 = 1048576 bytes.
constexpr std::size_t kChunk = 1 << 20;

// Both name lookups scan this table, so adding a method means adding one row.
constexpr std::array<std::pair<CopyMethod, std::string_view>, 3> kMethodNames = {{
    {CopyMethod::kReflink, "reflink"},
    {CopyMethod::kCopyFileRange, "copy_file_range"},
    {CopyMethod::kReadWrite, "read-write"},
}};

// Callers call it right after the failing system call, while errno still holds that call's error.
[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& path) {
  throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

// The answers of a file system that cannot clone or copy in the kernel
// (or of a kernel without the call): the next method may still work.
bool FileSystemCannot(int error) {
  // Any other error is thrown rather than falling back.
  return error == EOPNOTSUPP || error == ENOTTY || error == EXDEV || error == EINVAL ||
         error == ENOSYS;
}

class TreeCopier {
 public:
  explicit TreeCopier(CopyMethod first) : method_(first) {}

  void Copy(const std::filesystem::path& from, const std::filesystem::path& to) {
    struct stat status {};
    // lstat, not stat, so a link is seen as a link and copied as one, never followed.
    if (::lstat(from.c_str(), &status) != 0) Fail("cannot read", from);
    if (S_ISDIR(status.st_mode)) {
      CopyDirectory(from, to, status);
    } else if (S_ISREG(status.st_mode)) {
      CopyFile(from, to, status);
    } else if (S_ISLNK(status.st_mode)) {
      std::filesystem::create_symlink(std::filesystem::read_symlink(from), to);
      // AT_SYMLINK_NOFOLLOW sets the times of the link itself, not of its target.
      KeepTimes(to, status, AT_SYMLINK_NOFOLLOW);
    } else {
      // A FIFO, socket or device stops the whole copy here.
      throw std::system_error(
          std::make_error_code(std::errc::not_supported),
          "cannot copy " + from.string() + " (no directory, regular file or symbolic link)");
    }
  }

  CopyStats Stats() const {
    CopyStats stats;
    stats.files = files_;
    stats.bytes = bytes_;
    if (files_ > 0) stats.method = method_;  // it only ever falls back
    return stats;
  }

 private:
  void CopyDirectory(const std::filesystem::path& from, const std::filesystem::path& to,
                     const struct stat& status) {
    // Mode 0700 lets the entries be created whatever the source's mode is; the real mode is set at
    // the end. mkdir fails if `to` already exists.
    if (::mkdir(to.c_str(), 0700) != 0) Fail("cannot create", to);
    for (const auto& entry : std::filesystem::directory_iterator(from)) {
      Copy(entry.path(), to / entry.path().filename());
    }
    // Only now: the entries made in it changed its time, and its own mode
    // might not let them be made.
    if (::chmod(to.c_str(), status.st_mode & 07777) != 0) Fail("cannot set the mode of", to);
    KeepTimes(to, status, 0);
  }

  void CopyFile(const std::filesystem::path& from, const std::filesystem::path& to,
                const struct stat& status) {
    // O_NOFOLLOW refuses a source that became a link after the lstat.
    UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!in) Fail("cannot open", from);
    // O_EXCL fails on an existing destination instead of overwriting it; 0600 is replaced by
    // fchmod below.
    UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!out) Fail("cannot create", to);
    bytes_ += CopyData(in.get(), out.get(), from, to);
    ++files_;
    // The mode and times are set through the descriptor only after the data, since writing the
    // data would change the modification time.
    if (::fchmod(out.get(), status.st_mode & 07777) != 0) Fail("cannot set the mode of", to);
    const struct timespec times[2] = {status.st_atim, status.st_mtim};
    if (::futimens(out.get(), times) != 0) Fail("cannot set the times of", to);
  }

  std::uint64_t CopyData(int in, int out, const std::filesystem::path& from,
                         const std::filesystem::path& to) {
    if (method_ == CopyMethod::kReflink) {
      // A clone moves no bytes through this process, so the bytes counted are the clone's size as
      // fstat reports it.
      if (::ioctl(out, FICLONE, in) == 0) {
        struct stat cloned {};
        if (::fstat(out, &cloned) != 0) Fail("cannot read", to);
        return static_cast<std::uint64_t>(cloned.st_size);
      }
      if (!FileSystemCannot(errno)) Fail("cannot clone " + from.string() + " to", to);
      // The fallback holds for the rest of this copier's files.
      method_ = CopyMethod::kCopyFileRange;
    }
    if (method_ == CopyMethod::kCopyFileRange) {
      std::uint64_t copied = 0;
      for (;;) {
        // Null offsets use and advance both file positions, so each call continues where the last
        // one stopped; 0 means the end of the input.
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, kChunk, 0);
        if (n > 0) {
          copied += static_cast<std::uint64_t>(n);
        } else if (n == 0) {
          return copied;
        } else if (errno != EINTR) {
          // Once data has moved the file system can do it: a later refusal
          // is a real failure, not a missing feature.
          if (copied > 0 || !FileSystemCannot(errno))
            Fail("cannot copy " + from.string() + " to", to);
          // Nothing has moved yet, so both files are still at offset 0 for read-write.
          break;
        }
      }
      method_ = CopyMethod::kReadWrite;
    }
    return ReadWrite(in, out, from, to);
  }

  std::uint64_t ReadWrite(int in, int out, const std::filesystem::path& from,
                          const std::filesystem::path& to) {
    // Allocated on first use and kept for later files.
    buffer_.resize(kChunk);
    std::uint64_t copied = 0;
    for (;;) {
      const ssize_t n = ::read(in, buffer_.data(), buffer_.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) Fail("cannot read", from);
      if (n == 0) return copied;
      // write may take fewer bytes than asked, so this loops until the whole chunk is written.
      for (ssize_t written = 0; written < n;) {
        const ssize_t m =
            ::write(out, buffer_.data() + written, static_cast<std::size_t>(n - written));
        if (m < 0 && errno == EINTR) continue;
        if (m < 0) Fail("cannot write", to);
        written += m;
      }
      copied += static_cast<std::uint64_t>(n);
    }
  }

  static void KeepTimes(const std::filesystem::path& to, const struct stat& status, int flags) {
    const struct timespec times[2] = {status.st_atim, status.st_mtim};
    if (::utimensat(AT_FDCWD, to.c_str(), times, flags) != 0) Fail("cannot set the times of", to);
  }

  CopyMethod method_;
  std::uint64_t files_ = 0;
  std::uint64_t bytes_ = 0;
  std::vector<char> buffer_;
};

}  // namespace

// A value outside the enumerators gets "?".
std::string_view CopyMethodName(CopyMethod method) {
  for (const auto& [known, name] : kMethodNames) {
    if (known == method) return name;
  }
  return "?";
}

// Exact, case-sensitive match against the table's names.
std::optional<CopyMethod> CopyMethodFromName(std::string_view name) {
  for (const auto& [method, known] : kMethodNames) {
    if (known == name) return method;
  }
  return std::nullopt;
}

CopyStats CopyTree(const std::filesystem::path& source, const std::filesystem::path& destination,
                   CopyMethod first) {
  // steady_clock, so a change of the wall clock does not distort elapsed.
  const auto started = std::chrono::steady_clock::now();
  TreeCopier copier(first);
  // If this throws, the partly made destination stays behind.
  copier.Copy(source, destination);
  // method stays empty when no regular file was copied, even if directories or links were.
  CopyStats stats = copier.Stats();
  stats.elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);
  return stats;
}

}  // namespace vosk
