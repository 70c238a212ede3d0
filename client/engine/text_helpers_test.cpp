// The helpers of texts alone that the engine and the dialog share: GUIDs
// to and from text, with the refusal on the real debugger output, and
// paths' backslashes and case-blind lookup. Single-threaded.
#include <gtest/gtest.h>

#include "client/engine/guid_helpers.h"
#include "client/engine/string_helpers.h"
#include "client/engine/testing/recording_front.h"
#include "testing/scoped_state_root.h"

namespace vosk::client {
namespace {

class TextHelpersTest : public ::testing::Test {
 protected:
  // Members are built in order and destroyed in reverse, so root_ exists for the whole life of
  // front_.
  ScopedStateRoot root_;
  // Registers itself as the engine front for the test's life and unregisters in its destructor.
  RecordingFront front_;
};

TEST_F(TextHelpersTest, GuidTextsRoundTripInLowerCase) {
  const GUID guids[] = {
      GUID_NULL,
      {0xDEADBEEF, 0xABCD, 0x0123, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}},
      {0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const GUID& guid : guids) {
    const std::wstring text = Guid2WString(guid);
    SCOPED_TRACE(ToUtf8(text));
    // Two braces, 32 hex digits and four hyphens: 2 + 32 + 4 = 38 characters.
    EXPECT_EQ(text.size(), 38u);
    // No upper-case hex digit appears for any of the three GUIDs, so the text form is written in
    // lower case.
    EXPECT_EQ(text.find_first_of(L"ABCDEF"), std::wstring::npos);
    EXPECT_EQ(WString2Guid(text), guid);
  }
  EXPECT_EQ(Guid2WString(guids[1]), L"{deadbeef-abcd-0123-fedc-ba9876543210}");
  // Parsing accepts upper-case digits even though formatting writes lower case.
  EXPECT_EQ(WString2Guid(L"{DEADBEEF-ABCD-0123-FEDC-BA9876543210}"), guids[1]);
}

TEST_F(TextHelpersTest, TextsThatAreNotGuidsAreRefused) {
  // Each entry breaks the form in one way: no braces, one digit short, one digit too many, a
  // non-hex digit, a wrong separator, or not a GUID at all.
  const wchar_t* texts[] = {
      L"",
      L"deadbeef-abcd-0123-fedc-ba9876543210",
      L"{deadbeef-abcd-0123-fedc-ba987654321}",
      L"{deadbeef-abcd-0123-fedc-ba98765432100}",
      L"{deadbeef-abcd-0123-fedc-ba987654321g}",
      L"{deadbeef_abcd-0123-fedc-ba9876543210}",
      L"VoskVss.VssProvider.1",
  };
  for (const wchar_t* text : texts) {
    SCOPED_TRACE(ToUtf8(text));
    // Drains output left by earlier iterations, so the check below sees only this text's line.
    TakeDebugOutput();
    // 0x80070057 is the standard E_INVALIDARG code, which the parser raises for each refused text.
    EXPECT_EQ(Raised([&] { WString2Guid(text); }), 0x80070057u);
    EXPECT_EQ(TakeDebugOutput(),
              L"ERROR: The string '" + std::wstring(text) + L"' is not formatted as a GUID!\n");
  }
}

TEST(TextHelpersStrings, BackslashesAndCaseBlindLookup) {
  EXPECT_EQ(AppendBackslash(L""), L"\\");
  EXPECT_EQ(AppendBackslash(L"C:"), L"C:\\");
  EXPECT_EQ(AppendBackslash(L"C:\\"), L"C:\\");
  EXPECT_EQ(AppendBackslash(L"C:\\mnt\\data"), L"C:\\mnt\\data\\");

  const std::vector<std::wstring> list = {L"\\\\?\\Volume{ab}\\", L"C:\\Mnt\\\u00c9t\u00e9"};
  EXPECT_TRUE(FindStringInList(L"\\\\?\\VOLUME{AB}\\", list));
  EXPECT_TRUE(FindStringInList(L"c:\\mnt\\\u00c9t\u00e9", list));
  // Differs only in É versus é, which the ASCII-only folding keeps apart.
  EXPECT_FALSE(FindStringInList(L"c:\\mnt\\\u00e9t\u00e9", list));
  // Only the final backslash is missing, and lengths must be equal, so a prefix is not found.
  EXPECT_FALSE(FindStringInList(L"\\\\?\\Volume{ab}", list));
  EXPECT_FALSE(FindStringInList(L"x", {}));
}

}  // namespace
}  // namespace vosk::client
