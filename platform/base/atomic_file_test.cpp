#include "base/atomic_file.h"

#include <gtest/gtest.h>

#include "testing/scoped_state_root.h"

namespace vosk {
namespace {

TEST(AtomicFile, ReplacesContentAndOverwritesALeftoverTemporary) {
  ScopedStateRoot root;
  const auto path = root.path() / "data.bin";
  EXPECT_FALSE(TryReadFile(path).has_value());

  const std::vector<std::uint8_t> leftover(100, 0xEE);
  WriteFileAtomically(path.string() + ".tmp", leftover);  // as a killed writer leaves it
  WriteFileAtomically(path, std::vector<std::uint8_t>{1, 2, 3});
  WriteFileAtomically(path, std::vector<std::uint8_t>{4, 5});

  EXPECT_EQ(TryReadFile(path), (std::vector<std::uint8_t>{4, 5}));
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
}

TEST(AtomicFile, ErrorsNameTheFile) {
  ScopedStateRoot root;
  const auto path = root.path() / "missing-dir" / "data.bin";
  try {
    WriteFileAtomically(path, std::vector<std::uint8_t>{1});
    FAIL() << "write into a missing directory succeeded";
  } catch (const std::system_error& error) {
    EXPECT_NE(std::string(error.what()).find("missing-dir"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace vosk
