/*
 * Checks round trips through UTF-16LE and UTF-8 for text with a character outside the basic plane,
 * and the U+FFFD results for malformed input.
 */
#include "base/utf16.h"

#include <gtest/gtest.h>

namespace vosk {
namespace {

TEST(Utf16, RoundTripsTextOutsideTheBasicPlane) {
  const std::wstring text = L"Vosk \u00e9\u4e2d\U0001F600";
  const auto bytes = ToUtf16Le(text);
  // Five ASCII units, one each for the two basic-plane characters and two for the emoji make nine.
  ASSERT_EQ(bytes.size(), 2u * 9u);  // the emoji takes a surrogate pair
  EXPECT_EQ(bytes[0], 'V');
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(FromUtf16Le(bytes), text);
  EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
}

TEST(Utf16, MalformedInputBecomesReplacementCharacters) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::wstring expected;
  };
  const Case cases[] = {
      {"odd trailing byte", {'A', 0, 'B'}, L"A\uFFFD"},
      {"lone high surrogate at end", {'A', 0, 0x00, 0xD8}, L"A\uFFFD"},
      {"lone low surrogate", {0x00, 0xDC, 'B', 0}, L"\uFFFDB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FromUtf16Le(c.bytes), c.expected);
  }
  EXPECT_EQ(FromUtf8("a\xE2\x82"), L"a\uFFFD\uFFFD");  // truncated sequence
}

}  // namespace
}  // namespace vosk
