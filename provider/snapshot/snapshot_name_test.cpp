/*
 * Checks the generator against hand-computed first values, that one second always gives the same
 * name, and that generated names stay within the eight-digit range.
 */
#include "provider/snapshot/snapshot_name.h"

#include <gtest/gtest.h>

namespace vosk::provider {
namespace {

TEST(SnapshotName, GeneratorMatchesTheLinearCongruentialSequence) {
  EXPECT_EQ(FirstRandomAfterSeed(0), 38u);           // (2531011 >> 16) & 0x7FFF
  EXPECT_EQ(FirstRandomAfterSeed(1), 41u);           // (2745024 >> 16) & 0x7FFF
  EXPECT_EQ(FirstRandomAfterSeed(0xFFFFFFFF), 35u);  // wraps modulo 2^32
  EXPECT_EQ(GeneratedSnapshotName("Dravolin-", 0), "Dravolin-3B9ACA26");
  EXPECT_EQ(GeneratedSnapshotName("Dravolin-", 1700000000),
            GeneratedSnapshotName("Dravolin-", 1700000000));
  // Samples every 997th second; comparing strings orders these names by number, since each has the
  // same prefix and exactly eight uppercase digits.
  for (std::int64_t second = 0; second < 100000; second += 997) {
    const std::string name = GeneratedSnapshotName("Dravolin-", second);
    ASSERT_GE(name, "Dravolin-3B9ACA00");
    ASSERT_LE(name, "Dravolin-3B9B49FF");
  }
  EXPECT_EQ(SnapshotName(0), "");  // a build without the prefix setting
}

}  // namespace
}  // namespace vosk::provider
