/*
 * Tests the subcommand frame by capturing what each call prints on standard output and standard
 * error, together with its answer. The tests use a two-entry command table and a one-line usage,
 * and cover an empty command line, help words, custom help words, whole-name lookup and both forms
 * of refusal.
 */
#include "commandline/subcommands.h"

#include <gtest/gtest.h>

namespace vosk::commandline {
namespace {

using Words = std::vector<std::string>;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

constexpr const char* kUsage = "usage: tool COMMAND\n";

struct Command {
  const char* name;
  int id;
};
// The test reads `id` to tell which entry FindCommand returned.
constexpr Command kCommands[] = {{"list", 1}, {"create", 2}};

// What one call printed on each stream, and its answer.
struct Printed {
  std::optional<int> status;
  std::string out;
  std::string err;
};

// Both streams are captured before the call and read back after it, so each Printed holds only
// that call's output; `call` may return an int or an optional int.
template <typename Call>
Printed Capture(Call call) {
  CaptureStdout();
  CaptureStderr();
  Printed printed;
  printed.status = call();
  printed.out = GetCapturedStdout();
  printed.err = GetCapturedStderr();
  return printed;
}

TEST(Subcommands, ACommandLineWithoutACommandIsAnsweredWithTheUsage) {
  struct Case {
    const char* name;
    Words words;
    std::optional<int> status;
    const char* out;
    const char* err;
  };
  // A help word counts only as the first word: {"--help", "list"} gets the usage, while {"list",
  // "--help"} gets nothing.
  const Case cases[] = {
      {"no words", {}, 2, "", kUsage},
      {"--help", {"--help", "list"}, 0, kUsage, ""},
      {"-h", {"-h"}, 0, kUsage, ""},
      {"help is not a help word by default", {"help"}, std::nullopt, "", ""},
      {"a command", {"list", "--help"}, std::nullopt, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Printed printed = Capture([&] { return AnswerWithoutCommand(c.words, kUsage); });
    EXPECT_EQ(printed.status, c.status);
    EXPECT_EQ(printed.out, c.out);
    EXPECT_EQ(printed.err, c.err);
  }
  // Adding "help" to the help words makes it answer like "--help".
  const Printed help = Capture([] {
    return AnswerWithoutCommand({"help"}, kUsage, {"--help", "-h", "help"});
  });
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, kUsage);
}

TEST(Subcommands, AHelpWordAnywhereAsksForTheCommandsUsage) {
  EXPECT_TRUE(AsksForHelp({"C:", "--help"}));
  EXPECT_TRUE(AsksForHelp({"-h"}));
  // Matching is exact, so "help", "--helpful", "-H" and "--" are not help words.
  EXPECT_FALSE(AsksForHelp({"help", "--helpful", "-H", "--"}));
  EXPECT_FALSE(AsksForHelp({}));
}

TEST(Subcommands, CommandsAreFoundByTheirWholeName) {
  ASSERT_NE(FindCommand(kCommands, "create"), nullptr);
  EXPECT_EQ(FindCommand(kCommands, "create")->id, 2);
  // There is no trimming, prefix matching or case folding, so each near name finds nothing.
  for (const char* name : {"", "creat", "create ", "CREATE", "--help"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(FindCommand(kCommands, name), nullptr);
  }
}

TEST(Subcommands, BadUseNamesTheCommandOnStandardErrorAndAnswers2) {
  const Printed printed = Capture([] {
    return RefuseUse("tool create", UsageError("unknown option --bogus"), "usage: tool create\n");
  });
  EXPECT_EQ(printed.status, 2);
  EXPECT_EQ(printed.out, "");
  EXPECT_EQ(printed.err, "tool create: unknown option --bogus\nusage: tool create\n");

  const Printed bare = Capture([] { return RefuseUse(kUsage); });
  EXPECT_EQ(bare.status, 2);
  EXPECT_EQ(bare.err, kUsage);
  const Printed shown = Capture([] { return ShowHelp(kUsage); });
  EXPECT_EQ(shown.status, 0);
  EXPECT_EQ(shown.out, kUsage);
  EXPECT_EQ(shown.err, "");
}

}  // namespace
}  // namespace vosk::commandline
