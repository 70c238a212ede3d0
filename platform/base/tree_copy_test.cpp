// Copies of real trees on the test machine's file system, by each method:
// content, shape, links, modes and times arrive.
#include "base/tree_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

namespace vosk {
namespace {

namespace fs = std::filesystem;

// Creates missing parent directories first, so one call can place a file deep in the tree; the
// stream is a temporary, flushed and closed at the end of the statement.
void WriteFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Uses lstat so a symbolic link's own status is read, not its target's; on failure the test is
// marked failed and a zeroed struct comes back.
struct stat Status(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status;
}

// A directory of the test's own, removed when it ends: the folder's tests
// use nothing above it.
class TreeCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and test name keep concurrent runs and separate tests from sharing a
    // directory.
    root_ = fs::path(::testing::TempDir()) /
            ("tree-copy-" + std::to_string(::getpid()) + "-" + test->name());
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path source() const { return root_ / "source"; }
  fs::path Destination(const char* name) const { return root_ / name; }

  fs::path root_;
};

TEST_F(TreeCopyTest, EveryMethodCopiesTheWholeTree) {
  // Larger than one chunk of the kernel and read-write copies, and not a
  // multiple of it.
  const std::string large(3 * (1 << 20) + 17, 'x');
  WriteFile(source() / "top.txt", "top");
  WriteFile(source() / "nested/deeper/large.bin", large);
  WriteFile(source() / "nested/empty", "");
  fs::create_directory(source() / "nested/empty-directory");
  // A relative link, whose text must arrive unchanged, as checked below.
  fs::create_symlink("nested/deeper/large.bin", source() / "link");
  // Its target does not exist, so only the link itself can be copied.
  fs::create_symlink("/nowhere/at/all", source() / "nested/dangling");
  // Set after the file is written, since owner write is cleared; the copy's mode is checked as
  // 0440.
  fs::permissions(source() / "top.txt", fs::perms::owner_read | fs::perms::group_read);
  // Owner write is cleared on a directory that holds large.bin, yet the copy must end with both
  // the file and mode 0540.
  fs::permissions(source() / "nested/deeper",
                  fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read);
  // Access time, then modification time: 1,200,000,000 seconds and 500 nanoseconds, checked below
  // so that sub-second precision must arrive too.
  const struct timespec old_times[2] = {{1'000'000'000, 0}, {1'200'000'000, 500}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (source() / "nested/empty").c_str(), old_times, 0), 0);

  struct Case {
    const char* name;
    CopyMethod first;
  };
  const Case cases[] = {
      {"reflink", CopyMethod::kReflink},
      {"copy_file_range", CopyMethod::kCopyFileRange},
      {"read-write", CopyMethod::kReadWrite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path copy = Destination(c.name);
    const CopyStats stats = CopyTree(source(), copy, c.first);

    // Only the three regular files count, not the links or directories; the bytes are 3 for
    // top.txt plus the large file, with the empty file adding none.
    EXPECT_EQ(stats.files, 3u);
    EXPECT_EQ(stats.bytes, 3u + large.size());
    ASSERT_TRUE(stats.method.has_value());
    if (c.first == CopyMethod::kReflink) {
      // Which of the two ran depends on the file system under the test.
      EXPECT_NE(*stats.method, CopyMethod::kReadWrite);
    } else {
      EXPECT_EQ(*stats.method, c.first);
    }
    EXPECT_EQ(ReadFile(copy / "top.txt"), "top");
    EXPECT_EQ(ReadFile(copy / "nested/deeper/large.bin"), large);
    EXPECT_TRUE(fs::is_regular_file(copy / "nested/empty"));
    EXPECT_TRUE(fs::is_empty(copy / "nested/empty-directory"));
    ASSERT_TRUE(fs::is_symlink(copy / "link"));
    EXPECT_EQ(fs::read_symlink(copy / "link"), "nested/deeper/large.bin");
    ASSERT_TRUE(fs::is_symlink(copy / "nested/dangling"));
    EXPECT_EQ(fs::read_symlink(copy / "nested/dangling"), "/nowhere/at/all");
    // The mask keeps the permission bits and drops the file type.
    EXPECT_EQ(Status(copy / "top.txt").st_mode & 07777, 0440u);
    EXPECT_EQ(Status(copy / "nested/deeper").st_mode & 07777, 0540u);
    const struct stat kept = Status(copy / "nested/empty");
    EXPECT_EQ(kept.st_mtim.tv_sec, 1'200'000'000);
    EXPECT_EQ(kept.st_mtim.tv_nsec, 500);
    fs::permissions(copy / "nested/deeper", fs::perms::owner_all);  // so that it can go
  }
  // Restores owner write so that TearDown's remove_all can delete the source.
  fs::permissions(source() / "nested/deeper", fs::perms::owner_all);
}

TEST_F(TreeCopyTest, AnEmptyTreeNeedsNoMethod) {
  fs::create_directory(source());
  // An empty source still yields a destination directory, and with no file to copy no method is
  // chosen.
  const CopyStats stats = CopyTree(source(), Destination("copy"));
  EXPECT_EQ(stats.files, 0u);
  EXPECT_FALSE(stats.method.has_value());
  EXPECT_TRUE(fs::is_directory(Destination("copy")));
}

}  // namespace
}  // namespace vosk
