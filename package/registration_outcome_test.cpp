/*
 * Table tests for the installer's registration rules. Each row feeds ParseActionData or one of the
 * outcome functions fixed values and compares the whole result, down to the exact log line, so a
 * change to the wording or to which case goes on shows up here. The outcome functions take
 * HRESULTs and system text as plain values, so the tests need no COM, VSS or installer.
 */
#include "package/registration_outcome.h"

#include <gtest/gtest.h>

namespace vosk::package {
namespace {

// The rows cover the three accepted flags and each rejected form: an unknown flag, no separator,
// an empty path and empty data.
TEST(ParseActionData, ReadsThePathAndTheOptionalFlag) {
  struct Row {
    const wchar_t* data;
    std::optional<ActionData> expected;
  };
  const Row rows[] = {
      {L"C:\\Program Files\\Vosk VSS\\VoskVss.dll|",
       ActionData{L"C:\\Program Files\\Vosk VSS\\VoskVss.dll", false}},
      {L"C:\\P\\VoskVss.dll|0", ActionData{L"C:\\P\\VoskVss.dll", false}},
      {L"C:\\P\\VoskVss.dll|1", ActionData{L"C:\\P\\VoskVss.dll", true}},
      {L"C:\\P\\VoskVss.dll|yes", std::nullopt},
      {L"C:\\P\\VoskVss.dll", std::nullopt},
      {L"|1", std::nullopt},
      {L"", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "data " << row.data);
    const auto parsed = ParseActionData(row.data);
    // ASSERT rather than EXPECT, so a row whose presence differs stops before the optional is
    // dereferenced below.
    ASSERT_EQ(parsed.has_value(), row.expected.has_value());
    if (!parsed) continue;
    EXPECT_EQ(parsed->provider_path, row.expected->provider_path);
    EXPECT_EQ(parsed->vss_optional, row.expected->vss_optional);
  }
}

// The system text loses its trailing period and line break; an unknown code with no text gives the
// hex code alone.
TEST(DescribeResult, GivesTheCodeItsSymbolAndTheSystemTextOnOneLine) {
  EXPECT_EQ(DescribeResult(REGDB_E_CLASSNOTREG, L"Class not registered.\r\n"),
            L"0x80040154 REGDB_E_CLASSNOTREG: Class not registered");
  EXPECT_EQ(DescribeResult(static_cast<HRESULT>(0x80041234), L""), L"0x80041234");
}

// The coordinator's failure the rows use for a host whose VSS service cannot be reached; the same
// code is also the registration result in those rows.
constexpr HRESULT kNoCoordinator = REGDB_E_CLASSNOTREG;

TEST(RegistrationOutcome, GoesOnOnlyWhenTheProviderIsRegisteredOrVssIsOptionallyAbsent) {
  const ActionData strict{L"C:\\P\\VoskVss.dll", false};
  const ActionData optional{L"C:\\P\\VoskVss.dll", true};
  struct Row {
    const char* name;
    // A reference to `strict` or `optional` above, which outlive the rows.
    const ActionData& data;
    HRESULT registered;
    HRESULT coordinator;
    bool succeeded;
    const wchar_t* line;
  };
  // Every failure stops the install with the registration undone.
  const Row rows[] = {
      {"registered", strict, S_OK, S_OK, true, L"Registered C:\\P\\VoskVss.dll with COM and VSS."},
      {"already known to VSS", strict, VSS_E_PROVIDER_ALREADY_REGISTERED, S_OK, true,
       L"Registered C:\\P\\VoskVss.dll with COM; VSS already knew the provider and keeps its "
       L"registration."},
      {"no VSS, not optional", strict, kNoCoordinator, kNoCoordinator, false,
       L"Cannot register C:\\P\\VoskVss.dll with VSS: the VSS service cannot be reached "
       L"(0x80040154 REGDB_E_CLASSNOTREG: Class not registered). Start the Volume Shadow Copy "
       L"service and install again, or install with VSSOPTIONAL=1 to install without it."},
      {"no VSS, optional", optional, kNoCoordinator, kNoCoordinator, true,
       L"Warning: registered C:\\P\\VoskVss.dll with COM only: the VSS service cannot be reached "
       L"(0x80040154 REGDB_E_CLASSNOTREG: Class not registered). VSSOPTIONAL=1 lets the install "
       L"go on; register the provider with VSS by running regsvr32 on it once the service runs."},
      // The COM step failed while VSS is also away: the entries may be
      // missing, so an optional VSS does not excuse it.
      {"COM step failed, no VSS", optional, E_ACCESSDENIED, kNoCoordinator, false,
       L"Cannot register C:\\P\\VoskVss.dll: DllRegisterServer failed with 0x80070005: Class "
       L"not registered."},
      {"VSS refused the provider", optional, VSS_E_UNEXPECTED, S_OK, false,
       L"Cannot register C:\\P\\VoskVss.dll: DllRegisterServer failed with 0x80042302 "
       L"VSS_E_UNEXPECTED: Class not registered."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ActionOutcome outcome =
        RegistrationOutcome(row.data, row.registered, row.coordinator, L"Class not registered\r\n");
    EXPECT_EQ(outcome.succeeded, row.succeeded);
    // Every stop must also ask for the registration to be undone, and no success may.
    EXPECT_EQ(outcome.undo_registration, !row.succeeded);
    EXPECT_EQ(outcome.log_line, row.line);
  }
}

TEST(UndoneRegistrationText, SaysWhetherTheComEntriesAreGone) {
  // Each sentence starts with a space because it is appended to RegistrationOutcome's log line.
  EXPECT_EQ(UndoneRegistrationText(S_OK, L""), L" Its COM entries are removed again.");
  EXPECT_EQ(UndoneRegistrationText(E_OUTOFMEMORY,
                                   L"Not enough memory resources are available "
                                   L"to complete this operation.\r\n"),
            L" Removing its COM entries again failed with 0x8007000E E_OUTOFMEMORY: Not enough "
            L"memory resources are available to complete this operation.");
}

TEST(UnregistrationOutcome, NeverStopsARemovalButSaysWhatFailed) {
  const ActionData data{L"C:\\P\\VoskVss.dll", false};
  const ActionOutcome done = UnregistrationOutcome(data, S_OK, L"");
  EXPECT_TRUE(done.succeeded);
  EXPECT_EQ(done.log_line, L"Unregistered C:\\P\\VoskVss.dll from VSS and COM.");
  // ERROR_MOD_NOT_FOUND with no system text shows as 0x8007007E alone, and the removal still
  // succeeds.
  const ActionOutcome failed =
      UnregistrationOutcome(data, HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND), L"");
  EXPECT_TRUE(failed.succeeded);
  EXPECT_EQ(failed.log_line,
            L"Warning: DllUnregisterServer of C:\\P\\VoskVss.dll failed with 0x8007007E; its "
            L"files are removed all the same, and COM entries may be left.");
}

}  // namespace
}  // namespace vosk::package
