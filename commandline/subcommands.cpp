/*
 * Gives a subcommand program its exits: help goes to standard output with status 0, and bad use
 * goes to standard error with status 2. AnswerWithoutCommand chooses between them for an empty
 * command line or one that starts with a help word.
 */
#include "commandline/subcommands.h"

#include <algorithm>
#include <cstdio>

namespace vosk::commandline {
namespace {

void Write(std::FILE* stream, std::string_view text) {
  // The bytes go out as given, with no formatting and no added newline.
  std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace

bool IsHelpWord(std::string_view word) { return word == "--help" || word == "-h"; }

bool AsksForHelp(const std::vector<std::string>& words) {
  return std::any_of(words.begin(), words.end(),
                     [](const std::string& word) { return IsHelpWord(word); });
}

std::optional<int> AnswerWithoutCommand(const std::vector<std::string>& words,
                                        std::string_view usage,
                                        std::initializer_list<std::string_view> help_words) {
  if (words.empty()) return RefuseUse(usage);
  for (const std::string_view help : help_words) {
    // Only the first word counts here, so {"list", "--help"} is left to the caller as a command.
    if (words[0] == help) return ShowHelp(usage);
  }
  return std::nullopt;
}

int ShowHelp(std::string_view text) {
  Write(stdout, text);
  return 0;
}

int RefuseUse(std::string_view text) {
  Write(stderr, text);
  return 2;
}

int RefuseUse(std::string_view prefix, const UsageError& error, std::string_view usage) {
  Write(stderr, prefix);
  Write(stderr, ": ");
  Write(stderr, error.what());
  Write(stderr, "\n");
  Write(stderr, usage);
  return 2;
}

}  // namespace vosk::commandline
