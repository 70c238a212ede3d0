/*
 * Checks that FixedSense lays out 18 bytes and keeps the key byte's flag bits as given, and that
 * SenseKey finds the key in each format, current or deferred, and answers 0 for other response
 * codes, data cut before the key and empty data.
 */
#include "protocol/sense.h"

#include <gtest/gtest.h>

#include <vector>

namespace vosk::scsi {
namespace {

TEST(FixedSenseTest, LaysOutTheArraysEighteenBytes) {
  // Byte 7 holds the additional length, 18 - 7 - 1 = 10; bytes 12 and 13 hold ASC and ASCQ.
  const std::array<std::uint8_t, 18> expected = {0x70, 0, 0x0B, 0,    0,    0, 0, 10, 0,
                                                 0,    0, 0,    0x55, 0x03, 0, 0, 0,  0};
  EXPECT_EQ(FixedSense(kInsufficientResources), expected);
}

TEST(FixedSenseTest, KeepsTheFlagBitsOfTheKeyByte) {
  EXPECT_EQ(FixedSense({0x25, 0x24, 0x00})[2], 0x25);
}

TEST(SenseKeyTest, ReadsTheKeyWhereEachFormatPutsIt) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> sense;
    std::uint8_t key;
  };
  const Case cases[] = {
      {"fixed current", {0x70, 0x00, 0x06}, 0x06},
      {"fixed deferred", {0x71, 0x00, 0x02}, 0x02},
      {"fixed with VALID", {0xF0, 0x00, 0x05}, 0x05},
      {"fixed with ILI over the key", {0x70, 0x00, 0x25}, 0x05},
      {"descriptor current", {0x72, 0x02, 0x06}, 0x02},
      {"descriptor deferred", {0x73, 0x0B, 0x06}, 0x0B},
      {"no sense", {0x00, 0x06, 0x06}, 0x00},
      {"vendor format", {0x7F, 0x06, 0x06}, 0x00},
      {"fixed cut before the key", {0x70, 0x00}, 0x00},
      {"empty", {}, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SenseKey(c.sense), c.key);
  }
}

}  // namespace
}  // namespace vosk::scsi
