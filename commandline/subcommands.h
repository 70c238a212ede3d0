// The frame of a program called as PROGRAM COMMAND [ARGUMENTS], in the
// manner of git: the usage for no command and for --help, a table of
// commands each with a usage of its own that `PROGRAM COMMAND --help`
// prints, and bad use answered with exit status 2. What a program prints
// around these is its own. Writes to the standard streams; one thread.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commandline/usage_error.h"

namespace vosk::commandline {

// Whether `word` asks for help: "--help" or "-h".
bool IsHelpWord(std::string_view word);

// Whether any of `words` asks for help.
bool AsksForHelp(const std::vector<std::string>& words);

// The answer to a command line that names no command to run: `usage` on
// standard error and status 2 when `words` is empty, `usage` on standard
// output and status 0 when its first word is one of `help_words`; nothing
// otherwise.
std::optional<int> AnswerWithoutCommand(const std::vector<std::string>& words,
                                        std::string_view usage,
                                        std::initializer_list<std::string_view> help_words = {
                                            "--help", "-h"});

// `text` on standard output; status 0.
int ShowHelp(std::string_view text);

// `text` on standard error; status 2.
int RefuseUse(std::string_view text);

// "PREFIX: MESSAGE\n" and then `usage` on standard error; status 2.
int RefuseUse(std::string_view prefix, const UsageError& error, std::string_view usage);

// The entry of `table` whose `name` is `name`; nullptr when there is none.
template <typename Command, std::size_t N>
const Command* FindCommand(const Command (&table)[N], std::string_view name) {
  for (const Command& command : table) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

}  // namespace vosk::commandline
