// Texts as the platform documents them: environment expansion and its
// sizes, system message texts (flags, sizes, a code with no text; their
// wording only where the implementation carries the platform's texts), the
// bounded formatter, GUID texts, and UTF-8 that is not well formed.
#include <optional>
#include <string>

#include "base/utf16.h"
#include "contract/contract_world.h"
#include "vosk_platform.h"

namespace vosk::contract {
namespace {

// What an expansion gave: the text, or "needs N" when it did not fit.
std::wstring Expand(const std::wstring& text, DWORD capacity = MAX_PATH) {
  // The string always holds MAX_PATH characters filled with '#', while the API is told only
  // capacity, so rows keep capacity at or below MAX_PATH; the cut at the first zero below relies
  // on the API writing the terminating zero.
  std::wstring buffer(MAX_PATH, L'#');
  // The return counts the terminating zero: "%VoskContractData%\\x" expands to "C:\\Data\\x", 9
  // characters, so 10 comes back; 0 means the call failed.
  const DWORD needed = ExpandEnvironmentStringsW(text.c_str(), buffer.data(), capacity);
  if (needed == 0) return L"error " + std::to_wstring(GetLastError());
  // A result larger than capacity means nothing usable was written and the count is the size it
  // needs, as in the row with capacity 5, where "C:\\Data" needs 7 + 1 = 8.
  if (needed > capacity) return L"needs " + std::to_wstring(needed);
  // An empty input still gives 1, only the zero, so the row shows " (1)".
  return buffer.substr(0, buffer.find(L'\0')) + L" (" + std::to_wstring(needed) + L")";
}

TEST(EnvironmentExpansion, ReplacesKnownNamesAndCountsTheFinalZero) {
  // Set for this process only, so the rows can expand it; unknown names are left as written (20
  // characters + 1 = 21), names match whatever their case, and a lone '%' stays as text (11 + 1 =
  // 12).
  SetProcessVariable(L"VoskContractData", L"C:\\Data");
  const struct {
    std::wstring text;
    DWORD capacity;
    std::wstring expanded;
  } rows[] = {
      {L"%VoskContractData%\\x", MAX_PATH, L"C:\\Data\\x (10)"},
      {L"%vOSKcONTRACTdATA%", MAX_PATH, L"C:\\Data (8)"},
      {L"%SystemDrive%", MAX_PATH, L"C: (3)"},
      {L"%VoskContractNotSet%", MAX_PATH, L"%VoskContractNotSet% (21)"},
      {L"100% sure %", MAX_PATH, L"100% sure % (12)"},
      {L"", MAX_PATH, L" (1)"},
      // A result longer than the buffer: the size it needs, zero included.
      {L"%VoskContractData%", 5, L"needs 8"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.text));
    EXPECT_EQ(Expand(row.text, row.capacity), row.expanded);
  }
}

// Ignoring inserts leaves any %1-style placeholders in the text as they are, which is why the
// calls pass no arguments.
constexpr DWORD kSystemText = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;

std::optional<std::wstring> SystemText(DWORD code) {
  wchar_t buffer[512];
  // The returned length leaves out the terminating zero, so the wstring is built from exactly the
  // message's characters.
  const DWORD length = FormatMessageW(kSystemText, nullptr, code, 0, buffer, 512, nullptr);
  // Failure becomes nullopt so tests can compare two lookups directly, including two failures.
  if (length == 0) return std::nullopt;
  return std::wstring(buffer, length);
}

TEST(SystemMessages, AreOneLineEndedByCrLfAndAnHResultOfAWin32CodeHasItsText) {
  for (const DWORD code : {2u, 5u, 87u, 0x80070057u, 0x80004005u}) {
    SCOPED_TRACE(code);
    const auto text = SystemText(code);
    ASSERT_TRUE(text.has_value()) << GetLastError();
    ASSERT_GE(text->size(), 3u);
    EXPECT_EQ(text->substr(text->size() - 2), L"\r\n");
    // The first CR LF being the final two characters proves the text has exactly one line break,
    // at its end.
    EXPECT_EQ(text->find(L"\r\n"), text->size() - 2) << "one line";
  }
  // 0x80070057 is the HRESULT form of Win32 code 87 (0x57 = 87), and it must yield the same text
  // as the plain code; likewise 0x80070002 and 2.
  EXPECT_EQ(SystemText(0x80070057u), SystemText(87u));
  EXPECT_EQ(SystemText(0x80070002u), SystemText(2u));
}

TEST(SystemMessages, ACodeWithNoTextAndABufferTooSmallFail) {
  wchar_t buffer[512];
  SetLastError(0);
  // A code with no entry in the system table fails with ERROR_MR_MID_NOT_FOUND rather than
  // producing an empty text.
  EXPECT_EQ(FormatMessageW(kSystemText, nullptr, 0x8004FFFFu, 0, buffer, 512, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
  SetLastError(0);
  // Five characters cannot hold code 2's text, so the call fails instead of truncating.
  EXPECT_EQ(FormatMessageW(kSystemText, nullptr, 2, 0, buffer, 5, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  LPWSTR allocated = nullptr;
  // With ALLOCATE_BUFFER the buffer argument is read as the address of a pointer that receives a
  // buffer the API allocates; the size 0 is the minimum it must allocate.
  const DWORD length = FormatMessageW(kSystemText | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, 2, 0,
                                      reinterpret_cast<LPWSTR>(&allocated), 0, nullptr);
  ASSERT_NE(allocated, nullptr);
  EXPECT_EQ(std::wstring(allocated, length), SystemText(2));
  // LocalFree returns null on success, so this also checks the allocated block was released.
  EXPECT_EQ(LocalFree(allocated), nullptr);
}

TEST(SystemMessages, WordingIsThePlatformsOwn) {
  VOSK_CONTRACT_SKIP_UNDER(kWine,
                           "Wine carries shorter texts of its own (\"Invalid parameter.\" for 87)");
  const struct {
    DWORD code;
    const wchar_t* text;
  } rows[] = {
      {0, L"The operation completed successfully.\r\n"},
      {2, L"The system cannot find the file specified.\r\n"},
      {5, L"Access is denied.\r\n"},
      {87, L"The parameter is incorrect.\r\n"},
      {0x80004005u, L"Unspecified error\r\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.code);
    EXPECT_EQ(SystemText(row.code), std::wstring(row.text));
  }
}

// The va_list wrapper lets the tests reach StringCchVPrintfW as well as StringCchPrintfW; va_start
// and va_end bracket the single call.
HRESULT FormatInto(wchar_t* buffer, size_t capacity, const wchar_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const HRESULT result = StringCchVPrintfW(buffer, capacity, format, arguments);
  va_end(arguments);
  return result;
}

TEST(BoundedFormatter, CutsWhatDoesNotFitAndAlwaysEndsTheText) {
  wchar_t buffer[8];
  // "ab:" plus 45 padded to four places is 7 characters, which with the zero fills the 8 slots
  // exactly.
  EXPECT_EQ(StringCchPrintfW(buffer, 8, L"%ls:%4d", L"ab", 45), S_OK);
  EXPECT_STREQ(buffer, L"ab:  45");
  // Ten characters into 8 slots keep the first 7 and still end with a zero, yet the call reports
  // the shortfall.
  EXPECT_EQ(StringCchPrintfW(buffer, 8, L"%ls", L"0123456789"), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_STREQ(buffer, L"0123456");
  EXPECT_EQ(FormatInto(buffer, 8, L"[%ls]", L"exactly"), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_STREQ(buffer, L"[exactl");
  // Eight hex digits plus the zero need 9 slots, one more than the buffer has.
  EXPECT_EQ(FormatInto(buffer, 8, L"%08lX", 0x8004230Fl), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(StringCchPrintfW(buffer, 8, L"%ls", L"1234567"), S_OK);
  // A capacity of zero leaves no room even for the zero and is refused as a parameter error.
  EXPECT_EQ(StringCchPrintfW(buffer, 0, L"x"), STRSAFE_E_INVALID_PARAMETER);
}

// The page names no error for a format the formatter does not know: the C
// runtime prints an unknown conversion's letter and stops at a final "%"
// (Wine's conformance tests of msvcrt's printf record it on Windows).
TEST(BoundedFormatter, PrintsAFormatItDoesNotKnowRatherThanRefusingIt) {
  wchar_t buffer[8];
  const struct {
    const wchar_t* format;
    const wchar_t* text;
  } rows[] = {{L"a%Hb", L"aHb"}, {L"abc%", L"abc"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(row.format)));
    EXPECT_EQ(FormatInto(buffer, 8, row.format), S_OK);
    EXPECT_EQ(std::wstring(buffer), row.text);
  }
  // A capacity above STRSAFE_MAX_CCH is refused before any formatting is attempted.
  EXPECT_EQ(StringCchPrintfW(buffer, STRSAFE_MAX_CCH + static_cast<size_t>(1), L"x"),
            STRSAFE_E_INVALID_PARAMETER);
}

TEST(GuidTexts, AreBracedUpperCaseAndMalformedOnesAreRefused) {
  const GUID guid = {0x87FFC00D, 0x0203, 0x437E, {0x98, 0x77, 0x7E, 0xCE, 0x1B, 0x2D, 0xE8, 0x2E}};
  wchar_t text[39];
  // The text is 38 characters (braces, 32 hex digits, four hyphens) and the return counts the
  // zero, so 39; a buffer of 38 makes the call return 0.
  EXPECT_EQ(StringFromGUID2(guid, text, 39), 39);
  EXPECT_STREQ(text, L"{87FFC00D-0203-437E-9877-7ECE1B2DE82E}");
  EXPECT_EQ(StringFromGUID2(guid, text, 38), 0);

  const struct {
    const wchar_t* text;
    HRESULT result;
  } rows[] = {
      {L"{87FFC00D-0203-437E-9877-7ECE1B2DE82E}", S_OK},
      {L"{87ffc00d-0203-437e-9877-7ece1b2de82e}", S_OK},
      {L"87FFC00D-0203-437E-9877-7ECE1B2DE82E", CO_E_CLASSSTRING},
      {L"{87FFC00D-0203-437E-9877-7ECE1B2DE82}", CO_E_CLASSSTRING},
      {L"{87FFC00D-0203-437E-9877-7ECE1B2DE82G}", CO_E_CLASSSTRING},
      {L"{87FFC00D+0203-437E-9877-7ECE1B2DE82E}", CO_E_CLASSSTRING},
      {L"", CO_E_CLASSSTRING},
      // A ProgID that no class registered.
      {L"VoskContract.NoSuchClass.1", CO_E_CLASSSTRING},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(row.text)));
    CLSID parsed{};
    // Only the braced form parses, in either case; a missing brace, a short last group, a non-hex
    // digit, a wrong separator, an empty text or an unregistered ProgID all give CO_E_CLASSSTRING.
    EXPECT_EQ(CLSIDFromString(row.text, &parsed), row.result);
    if (row.result == S_OK) {
      EXPECT_EQ(parsed, guid);
    }
  }
}

TEST(Utf8, IllFormedBytesBecomeReplacementCharacters) {
  const struct {
    std::string bytes;
    std::wstring text;
  } rows[] = {
      {"plain", L"plain"},
      {"caf\xC3\xA9", L"caf\u00E9"},
      {"\x80", L"\uFFFD"},
      {"a\xFF"
       "b",
       L"a\uFFFDb"},
      {"\xC3(", L"\uFFFD("},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.bytes));
    // Each byte that cannot start or continue a sequence becomes one replacement character, and
    // the following well-formed character is kept, as in the "(" row.
    EXPECT_EQ(FromUtf8(row.bytes), row.text);
    const auto platform = PlatformFromUtf8(row.bytes);
    // Compared only when the platform conversion gives a value, so both converters must agree
    // wherever both run.
    if (platform) {
      EXPECT_EQ(*platform, row.text) << "the platform's own conversion";
    }
  }
  // An unpaired high surrogate must be replaced in the output, not dropped, with 'a' and 'b' kept
  // on either side.
  const std::wstring unpaired = {L'a', static_cast<wchar_t>(0xD800), L'b'};
  EXPECT_EQ(ToUtf8(unpaired),
            "a\xEF\xBF\xBD"
            "b");
  const auto platform = PlatformToUtf8(unpaired);
  if (platform) {
    EXPECT_EQ(*platform,
              "a\xEF\xBF\xBD"
              "b")
        << "the platform's own conversion";
  }
}

}  // namespace
}  // namespace vosk::contract
