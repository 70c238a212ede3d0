/*
 * Checks the table against the platform's own constants, that codes missing from it get no name,
 * and that the Among lookups keep to the caller's list. Also checks that each writer error code
 * reads back from its own name, while near-misses of a name read back as nothing.
 */
#include "base/hresult_names.h"

#include <gtest/gtest.h>

#include <string>

namespace vosk {
namespace {

// The values come from the platform's headers, so the table is checked
// against them on each target.
TEST(HResultNames, NameEachKindOfCodeAsThePlatformSpellsIt) {
  // Pairs a platform constant with its expected text, so a wrong number in the table fails on the
  // target whose headers define that constant.
  struct Case {
    HRESULT code;
    const char* name;
  };
  const Case cases[] = {
      {S_OK, "S_OK"},
      {S_FALSE, "S_FALSE"},
      {VSS_S_ASYNC_FINISHED, "VSS_S_ASYNC_FINISHED"},
      {E_UNEXPECTED, "E_UNEXPECTED"},
      {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
      {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG"},
      {VSS_E_UNEXPECTED, "VSS_E_UNEXPECTED"},
      {VSS_E_PROVIDER_VETO, "VSS_E_PROVIDER_VETO"},
      {VSS_E_NO_SNAPSHOTS_IMPORTED, "VSS_E_NO_SNAPSHOTS_IMPORTED"},
      {VSS_E_WRITERERROR_INCONSISTENTSNAPSHOT, "VSS_E_WRITERERROR_INCONSISTENTSNAPSHOT"},
      {VSS_E_WRITERERROR_NONRETRYABLE, "VSS_E_WRITERERROR_NONRETRYABLE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Stops this case on a missing name before the texts are compared.
    ASSERT_NE(HResultSymbol(c.code), nullptr);
    EXPECT_STREQ(HResultSymbol(c.code), c.name);
  }
}

TEST(HResultNames, ACodeWithoutANameHasNone) {
  // None of these three values has a row: the first lies between 0x80042304 and 0x80042306, and
  // the last comes after S_FALSE.
  for (const HRESULT code : {static_cast<HRESULT>(0x80042305), static_cast<HRESULT>(0x80070005),
                             static_cast<HRESULT>(0x00000002)}) {
    // The cast to uint32 first stops a negative HRESULT from being sign-extended when it is
    // widened for the trace.
    SCOPED_TRACE(static_cast<unsigned long>(static_cast<std::uint32_t>(code)));
    EXPECT_EQ(HResultSymbol(code), nullptr);
  }
}

TEST(HResultNames, AUserThatNamesSomeCodesGetsNoOtherName) {
  // The array converts to the span that both lookups take.
  constexpr HRESULT kSome[] = {S_OK, VSS_E_PROVIDER_VETO};
  EXPECT_STREQ(HResultSymbolAmong(kSome, VSS_E_PROVIDER_VETO), "VSS_E_PROVIDER_VETO");
  EXPECT_EQ(HResultSymbolAmong(kSome, E_OUTOFMEMORY), nullptr);  // named, but not listed
  EXPECT_EQ(HResultSymbolAmong(kSome, static_cast<HRESULT>(0x80070005)), nullptr);
}

TEST(HResultNames, TheWriterErrorsReadBackFromTheirNamesAndNothingElseDoes) {
  // The loop below covers exactly these five codes, so a list that grows or shrinks fails here
  // first.
  ASSERT_EQ(std::size(kWriterErrorCodes), 5u);
  for (const HRESULT code : kWriterErrorCodes) {
    const char* name = HResultSymbol(code);
    ASSERT_NE(name, nullptr);
    SCOPED_TRACE(name);
    EXPECT_TRUE(std::string(name).starts_with("VSS_E_WRITERERROR_"));
    // Name to code, restricted to the list, gives back the code the name came from.
    EXPECT_EQ(HResultFromSymbolAmong(kWriterErrorCodes, name), code);
  }
  // Each is refused for a different reason: a real name not in the list, lower case, a trailing
  // space, empty, and a bare prefix.
  for (const char* name : {"VSS_E_PROVIDER_VETO", "vss_e_writererror_timeout",
                           "VSS_E_WRITERERROR_TIMEOUT ", "", "VSS_E_WRITERERROR_"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(HResultFromSymbolAmong(kWriterErrorCodes, name), std::nullopt);
  }
}

}  // namespace
}  // namespace vosk
