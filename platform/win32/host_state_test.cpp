// The host state's file form: what reads back, and what is refused.
#include "win32/host_state.h"

#include <gtest/gtest.h>

namespace vosk::win32 {
namespace {

std::string WithVersion(const std::string& major, const std::string& build = "7601") {
  return R"({"drive_letters": {}, "folder_mounts": [], "drive_types": {},
             "version": {"major": )" +
         major + R"(, "minor": 1, "build": )" + build + R"(, "service_pack": "Service Pack 1"},
             "environment": {}})";
}

TEST(HostStateFile, WhatIsWrittenReadsBack) {
  HostState state;
  state.drive_letters[L'C'] = L"\\\\?\\Volume{x}\\";
  state.folder_mounts.push_back({L"\\\\?\\Volume{x}\\", L"mnt\\data", L"\\\\?\\Volume{y}\\"});
  state.version = {0xFFFFFFFF, 0, 1, L"Service Pack 2"};
  state.shadow_volumes[L"\\\\?\\Volume{z}\\"] = "/state/vss-shadow-copies/{z}";
  const std::string text = FormatHostState(state);
  EXPECT_EQ(FormatHostState(ParseHostState(text)), text);
  EXPECT_EQ(ParseHostState(text).shadow_volumes, state.shadow_volumes);
  EXPECT_EQ(ParseHostState(WithVersion("5", "3790")).version.build, 3790u);
}

// A version part the reported version cannot hold is a damaged file, not a
// number cut to fit (or, for a fraction out of range, no number at all).
TEST(HostStateFile, VersionPartsADwordCannotHoldAreRefused) {
  const struct {
    const char* major;
    const char* build;
    const char* message;
  } cases[] = {
      {"7", "755555555555555555601",
       "the version's build 7.555555555555555e+20 is not a whole number from 0 to 4294967295"},
      {"7.5e20", "1", "the version's major 7.5e+20 is not a whole number from 0 to 4294967295"},
      {"4294967296", "1",
       "the version's major 4294967296 is not a whole number from 0 to 4294967295"},
      {"-1", "1", "the version's major -1 is not a whole number from 0 to 4294967295"},
      {"6.5", "1", "the version's major 6.5 is not a whole number from 0 to 4294967295"},
      {"\"6\"", "1", "the version's major \"6\" is not a whole number from 0 to 4294967295"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.major + std::string(" ") + c.build);
    try {
      ParseHostState(WithVersion(c.major, c.build));
      ADD_FAILURE() << "accepted";
    } catch (const HostStateError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace vosk::win32
