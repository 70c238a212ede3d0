/*
 * Tests the number readers from a table of texts, limits and expected readings, checking
 * ReadNumber and TryParseNumber against each row. It also checks that ParseNumber names the option
 * in its UsageError for values past 32 bits and returns nothing for a non-number.
 */
#include "commandline/numbers.h"

#include <gtest/gtest.h>

#include "commandline/usage_error.h"

namespace vosk::commandline {
namespace {

constexpr std::uint64_t kU32 = 0xFFFFFFFF;
// All 64 bits set, the largest limit ReadNumber can be given.
constexpr std::uint64_t kU64 = ~0ull;

TEST(ReadNumber, TakesDecimalAndHexadecimalUpToTheLimit) {
  using Kind = NumberReading::Kind;
  struct Case {
    const char* text;
    std::uint64_t max;
    Kind kind;
    std::uint64_t value;
  };
  const Case cases[] = {
      {"0", kU32, Kind::kNumber, 0},
      {"4294967295", kU32, Kind::kNumber, 0xFFFFFFFF},
      {"4294967296", kU32, Kind::kTooLarge, 0},
      {"0xFFFFFFFF", kU32, Kind::kNumber, 0xFFFFFFFF},
      {"0X1fF", kU32, Kind::kNumber, 0x1FF},
      {"0x100000000", kU32, Kind::kTooLarge, 0},
      {"31", 31, Kind::kNumber, 31},
      {"32", 31, Kind::kTooLarge, 0},
      {"010", kU32, Kind::kNumber, 10},  // decimal, not octal
      {"18446744073709551615", kU64, Kind::kNumber, kU64},
      {"0xFFFFFFFFFFFFFFFF", kU64, Kind::kNumber, kU64},
      {"18446744073709551616", kU64, Kind::kTooLarge, 0},
      {"99999999999999999999999", kU32, Kind::kTooLarge, 0},
      {"", kU32, Kind::kNotANumber, 0},
      {"0x", kU32, Kind::kNotANumber, 0},
      {"-1", kU32, Kind::kNotANumber, 0},
      {"+1", kU32, Kind::kNotANumber, 0},
      {" 1", kU32, Kind::kNotANumber, 0},
      {"1 ", kU32, Kind::kNotANumber, 0},
      {"12x", kU32, Kind::kNotANumber, 0},
      {"0x1g", kU32, Kind::kNotANumber, 0},
      {"1f", kU32, Kind::kNotANumber, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    const NumberReading reading = ReadNumber(c.text, c.max);
    EXPECT_EQ(reading.kind, c.kind);
    // The value is compared only for kNumber, the one kind whose value the header defines.
    if (c.kind == Kind::kNumber) {
      EXPECT_EQ(reading.value, c.value);
    }
    // TryParseNumber must agree with ReadNumber on every row: the value for kNumber, nothing for
    // both other kinds.
    EXPECT_EQ(TryParseNumber(c.text, c.max),
              c.kind == Kind::kNumber ? std::optional<std::uint64_t>(c.value) : std::nullopt);
  }
}

TEST(ParseNumber, NamesTheOptionOfANumberBeyond32Bits) {
  EXPECT_EQ(ParseNumber("--keep", "4294967295"), 4294967295ul);
  EXPECT_EQ(ParseNumber("--context", "0x19"), 0x19ul);
  EXPECT_EQ(ParseNumber("--keep", "x"), std::nullopt);
  // "99999999999" overflows 32 bits but not 64, while "99999999999999999999999" overflows even
  // from_chars; both must give the same message.
  for (const char* text : {"4294967296", "99999999999", "0x100000000", "99999999999999999999999"}) {
    SCOPED_TRACE(text);
    try {
      (void)ParseNumber("--keep", text);
      // Reached only when ParseNumber returned instead of throwing.
      ADD_FAILURE() << "no UsageError";
    } catch (const UsageError& error) {
      EXPECT_EQ(std::string(error.what()),
                std::string("--keep takes at most 4294967295, not ") + text);
    }
  }
}

}  // namespace
}  // namespace vosk::commandline
