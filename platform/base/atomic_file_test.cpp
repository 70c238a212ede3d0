#include "base/atomic_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace vosk {
namespace {

// A directory of the test's own, removed when it ends. The files need no
// state root, and the folder's tests use nothing above it.
class AtomicFile : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    directory_ = std::filesystem::path(::testing::TempDir()) /
                 ("atomic-file-" + std::to_string(::getpid()) + "-" + test->name());
    std::filesystem::create_directories(directory_);
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  std::filesystem::path directory_;
};

TEST_F(AtomicFile, ReplacesContentAndOverwritesALeftoverTemporary) {
  const auto path = directory_ / "data.bin";
  EXPECT_FALSE(TryReadFile(path).has_value());

  const std::vector<std::uint8_t> leftover(100, 0xEE);
  WriteFileAtomically(path.string() + ".tmp", leftover);  // as a killed writer leaves it
  WriteFileAtomically(path, std::vector<std::uint8_t>{1, 2, 3});
  WriteFileAtomically(path, std::vector<std::uint8_t>{4, 5});

  EXPECT_EQ(TryReadFile(path), (std::vector<std::uint8_t>{4, 5}));
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
}

TEST_F(AtomicFile, ErrorsNameTheFile) {
  const auto path = directory_ / "missing-dir" / "data.bin";
  try {
    WriteFileAtomically(path, std::vector<std::uint8_t>{1});
    FAIL() << "write into a missing directory succeeded";
  } catch (const std::system_error& error) {
    EXPECT_NE(std::string(error.what()).find("missing-dir"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace vosk
