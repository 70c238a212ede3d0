/*
 * Parses a command's words in one pass from left to right, sorting them into flags, the values of
 * valued options, and operands. Lookups then read the stored results. Value and LastValue are
 * built on Values, which returns a shared empty vector for an option that was never given.
 */
#include "commandline/arguments.h"

#include "commandline/usage_error.h"

namespace vosk::commandline {

Arguments::Arguments(const std::vector<std::string>& words, const std::set<std::string>& flags,
                     const std::set<std::string>& valued) {
  bool options_ended = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // Any word without a leading "--" is an operand, so "-x" and "-" are operands too. After "--",
    // every word is an operand.
    if (options_ended || !word.starts_with("--")) {
      operands_.push_back(word);
    } else if (word == "--") {
      options_ended = true;
    } else if (flags.count(word)) {
      flags_.insert(word);
    } else if (valued.count(word)) {
      // Otherwise the next word is taken as the value even if it looks like an option. Example:
      // "--keep --json" stores "--json" as the value of --keep.
      if (i + 1 == words.size()) throw UsageError(word + " needs a value");
      values_[word].push_back(words[++i]);
    } else {
      throw UsageError("unknown option " + word);
    }
  }
}

const std::vector<std::string>& Arguments::Values(const std::string& option) const {
  // A static empty vector lets an absent option return a reference.
  static const std::vector<std::string> kNone;
  const auto found = values_.find(option);
  return found == values_.end() ? kNone : found->second;
}

std::optional<std::string> Arguments::Value(const std::string& option) const {
  const std::vector<std::string>& values = Values(option);
  // Two values raise this error even when they are equal.
  if (values.size() > 1) throw UsageError(option + " is given more than once");
  if (values.empty()) return std::nullopt;
  return values.front();
}

std::optional<std::string> Arguments::LastValue(const std::string& option) const {
  const std::vector<std::string>& values = Values(option);
  if (values.empty()) return std::nullopt;
  return values.back();
}

}  // namespace vosk::commandline
