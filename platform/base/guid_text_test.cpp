/*
 * Tests ParseGuid on one GUID spelled in upper, lower and mixed case, and on near-misses that must
 * each be refused. Tests FormatGuid's capital output and a round trip back through ParseGuid.
 */
#include "base/guid_text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vosk {
namespace {

TEST(ParseGuid, ReadsEveryFieldInEitherCase) {
  for (const char* text :
       {"{9593A157-44E9-4344-BBEB-44FBF9B06B10}", "{9593a157-44e9-4344-bbeb-44fbf9b06b10}",
        "{9593a157-44E9-4344-bBeB-44fbF9B06b10}"}) {
    // All cases share one loop, so the trace names the input that failed.
    SCOPED_TRACE(text);
    const auto guid = ParseGuid(text);
    ASSERT_TRUE(guid.has_value());
    EXPECT_EQ(guid->Data1, 0x9593A157u);
    EXPECT_EQ(guid->Data2, 0x44E9u);
    EXPECT_EQ(guid->Data3, 0x4344u);
    // The last two groups of the text, two digits per byte, in order.
    const unsigned char data4[8] = {0xBB, 0xEB, 0x44, 0xFB, 0xF9, 0xB0, 0x6B, 0x10};
    EXPECT_EQ(std::memcmp(guid->Data4, data4, sizeof data4), 0);
  }
}

TEST(ParseGuid, RefusesAnythingElse) {
  // Each entry breaks a single rule: length, braces, a dash position or a non-hex digit. The "+"
  // entry keeps its length and dashes right, so only ReadHex's digit check refuses it.
  for (const char* text : {
           "",
           "not-a-guid",
           "9593a157-44e9-4344-bbeb-44fbf9b06b10",     // no braces
           "{9593a157-44e9-4344-bbeb-44fbf9b06b1}",    // a digit short
           "{9593a157-44e9-4344-bbeb-44fbf9b06b100}",  // a digit over
           "{9593a157-44e9-4344-bbeb-44fbf9b06b1g}",   // not hexadecimal
           "{9593a157-44e9-4344-bbeb-44fbf9b06b10}x",  // trailing
           "{9593a15-744e9-4344-bbeb-44fbf9b06b10}",   // a dash out of place
           "{9593a157-44e9-4344-bbeb+44fbf9b06b10}",
           "{+593a157-44e9-4344-bbeb-44fbf9b06b10}",  // a sign the number reader would take
           "(9593a157-44e9-4344-bbeb-44fbf9b06b10)",
       }) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ParseGuid(text), std::nullopt);
  }
}

// The form StringFromGUID2 writes, and read back.
TEST(FormatGuid, WritesStringFromGuid2sFormInCapitals) {
  const GUID guid{0x0123ABCD, 0x4EF5, 0x6789, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};
  EXPECT_EQ(FormatGuid(guid), "{0123ABCD-4EF5-6789-FEDC-BA9876543210}");
  EXPECT_EQ(FormatGuid(GUID{}), "{00000000-0000-0000-0000-000000000000}");
  // The capital text reads back to the same GUID.
  EXPECT_EQ(ParseGuid(FormatGuid(guid)), guid);
}

}  // namespace
}  // namespace vosk
