/*
 * Checks every width and order of the byte order helpers against hand-written byte patterns,
 * reading and writing at an address one past the buffer's start.
 */
#include "base/byte_order.h"

#include <gtest/gtest.h>

#include <vector>

namespace vosk {
namespace {

TEST(ByteOrder, EachWidthAndOrderReadsWhatItWrites) {
  struct Case {
    const char* name;
    int width;
    bool big_endian;
    std::uint64_t value;
    std::vector<std::uint8_t> bytes;
  };
  // The values set the top bit or use distinct bytes, so a shift done in too narrow a type or a
  // swapped byte shows.
  const Case cases[] = {
      {"be16", 2, true, 0x0118, {0x01, 0x18}},
      {"be32", 4, true, 0x00000012, {0x00, 0x00, 0x00, 0x12}},
      {"be32 top bit", 4, true, 0x80FF0102, {0x80, 0xFF, 0x01, 0x02}},
      {"be64", 8, true, 0x1122334455667788, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
      {"le16", 2, false, 0x0118, {0x18, 0x01}},
      {"le32", 4, false, 0x40000000, {0x00, 0x00, 0x00, 0x40}},
      {"le64", 8, false, 0xF000000000000001, {0x01, 0, 0, 0, 0, 0, 0, 0xF0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One byte in front, so that no read or write is aligned.
    std::vector<std::uint8_t> written(1 + c.width, 0xAA);
    std::uint8_t* at = written.data() + 1;
    std::uint64_t read = 0;
    // The width times the sign of the order picks the pair of calls: le32 gives -4.
    switch (c.width * (c.big_endian ? 1 : -1)) {
      case 2:
        WriteBe16(at, static_cast<std::uint16_t>(c.value));
        // Reads take the expected bytes, not the written ones, so a wrong write cannot hide a
        // wrong read.
        read = ReadBe16(c.bytes.data());
        break;
      case 4:
        WriteBe32(at, static_cast<std::uint32_t>(c.value));
        read = ReadBe32(c.bytes.data());
        break;
      case 8:
        WriteBe64(at, c.value);
        read = ReadBe64(c.bytes.data());
        break;
      case -2:
        WriteLe16(at, static_cast<std::uint16_t>(c.value));
        read = ReadLe16(c.bytes.data());
        break;
      case -4:
        WriteLe32(at, static_cast<std::uint32_t>(c.value));
        read = ReadLe32(c.bytes.data());
        break;
      case -8:
        WriteLe64(at, c.value);
        read = ReadLe64(c.bytes.data());
        break;
    }
    EXPECT_EQ(read, c.value);
    EXPECT_EQ(std::vector<std::uint8_t>(at, at + c.width), c.bytes);
    // The byte in front still holds its 0xAA fill, so the write stayed after its address.
    EXPECT_EQ(written[0], 0xAA);
  }
}

}  // namespace
}  // namespace vosk
