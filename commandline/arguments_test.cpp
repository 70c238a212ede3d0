/*
 * Tests Arguments with two flags and two valued options. It covers options placed among operands,
 * "--" ending the options, single-dash words, the UsageError messages, and an option that may be
 * given once.
 */
#include "commandline/arguments.h"

#include <gtest/gtest.h>

#include "commandline/usage_error.h"

namespace vosk::commandline {
namespace {

using Words = std::vector<std::string>;

const std::set<std::string> kFlags = {"--json", "--vreplica"};
const std::set<std::string> kValued = {"--keep", "--exclude"};

TEST(Arguments, OptionsMayStandAnywhereAmongTheOperands) {
  const Arguments arguments(
      {"C:", "--keep", "3", "D:", "--json", "--exclude", "A", "--exclude", "B"}, kFlags, kValued);
  EXPECT_EQ(arguments.operands(), (Words{"C:", "D:"}));
  EXPECT_TRUE(arguments.Has("--json"));
  EXPECT_FALSE(arguments.Has("--vreplica"));
  EXPECT_TRUE(arguments.Has("--keep"));
  EXPECT_EQ(arguments.Value("--keep"), "3");
  EXPECT_EQ(arguments.Values("--exclude"), (Words{"A", "B"}));
  EXPECT_EQ(arguments.LastValue("--exclude"), "B");
  EXPECT_EQ(arguments.Value("--missing"), std::nullopt);
  EXPECT_TRUE(arguments.Values("--missing").empty());
}

TEST(Arguments, AfterTheirEndOptionsAreOperands) {
  // "--json" is a flag. After "--", the words "--keep", "-h" and a second "--" are all operands.
  const Arguments arguments({"--json", "--", "--keep", "-h", "--"}, kFlags, kValued);
  EXPECT_EQ(arguments.operands(), (Words{"--keep", "-h", "--"}));
  EXPECT_FALSE(arguments.Has("--keep"));
}

TEST(Arguments, ASingleDashWordIsAnOperand) {
  const Arguments arguments({"-x", "-"}, kFlags, kValued);
  EXPECT_EQ(arguments.operands(), (Words{"-x", "-"}));
}

TEST(Arguments, BadUseSaysWhatIsWrong) {
  struct Case {
    const char* name;
    Words words;
    const char* message;
  };
  const Case cases[] = {
      {"unknown option", {"C:", "--bogus"}, "unknown option --bogus"},
      {"a flag with a value's form", {"--json=1"}, "unknown option --json=1"},
      {"missing value", {"C:", "--keep"}, "--keep needs a value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      const Arguments arguments(c.words, kFlags, kValued);
      // This is reached only when construction did not throw.
      ADD_FAILURE() << "no UsageError";
    } catch (const UsageError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

TEST(Arguments, AnOptionTakenOnceRefusesASecondValue) {
  const Arguments arguments({"--keep", "1", "--keep", "2"}, kFlags, kValued);
  // LastValue accepts the repetition, while Value refuses it below.
  EXPECT_EQ(arguments.LastValue("--keep"), "2");
  try {
    (void)arguments.Value("--keep");
    ADD_FAILURE() << "no UsageError";
  } catch (const UsageError& error) {
    EXPECT_STREQ(error.what(), "--keep is given more than once");
  }
}

}  // namespace
}  // namespace vosk::commandline
