/*
 * Splits one command's words in a single pass into flags, repeatable valued options and operands,
 * and answers later queries from those three stores. Values hands back a reference, using a shared
 * empty list for an option never given, and Value builds on it to insist on at most one
 * occurrence. ParseNumber checks every character itself before strtoull, so it refuses text that
 * strtoull alone would accept.
 */
#include "client/cli/arguments.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "client/cli/usage_error.h"

namespace vosk::cli {

Arguments::Arguments(const std::vector<std::string>& words, const std::set<std::string>& flags,
                     const std::set<std::string>& valued) {
  bool options_ended = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // Once "--" is seen, or for any word not starting with "--", the word is an operand; so {"a",
    // "--json", "--", "--json"} with flag --json gives flags {--json} and operands {a, --json}.
    if (options_ended || !word.starts_with("--")) {
      operands_.push_back(word);
    } else if (word == "--") {
      options_ended = true;
    } else if (flags.count(word)) {
      flags_.insert(word);
    } else if (valued.count(word)) {
      if (i + 1 == words.size()) throw UsageError(word + " needs a value");
      // The pre-increment consumes the value, so a value that itself starts with "--" is never
      // read as an option.
      values_[word].push_back(words[++i]);
    } else {
      throw UsageError("unknown option " + word);
    }
  }
}

const std::vector<std::string>& Arguments::Values(const std::string& option) const {
  // A function-local static, so the reference returned for an absent option outlives the call.
  static const std::vector<std::string> kNone;
  const auto found = values_.find(option);
  return found == values_.end() ? kNone : found->second;
}

std::optional<std::string> Arguments::Value(const std::string& option) const {
  const std::vector<std::string>& values = Values(option);
  if (values.size() > 1) throw UsageError(option + " is given more than once");
  if (values.empty()) return std::nullopt;
  return values.front();
}

std::optional<unsigned long> ParseNumber(const std::string& option, const std::string& text) {
  const bool hexadecimal = text.starts_with("0x") || text.starts_with("0X");
  const char* digits = text.c_str() + (hexadecimal ? 2 : 0);
  // Empty text and a bare "0x" both leave no digits and yield nothing.
  if (*digits == '\0') return std::nullopt;
  for (const char* c = digits; *c != '\0'; ++c) {
    const auto u = static_cast<unsigned char>(*c);
    // Rejects signs and spaces, which strtoull would accept; the unsigned char cast keeps isdigit
    // and isxdigit defined for bytes above 127.
    if (!(hexadecimal ? std::isxdigit(u) : std::isdigit(u))) return std::nullopt;
  }
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(digits, &end, hexadecimal ? 16 : 10);
  // "0x100000000" parses to 4294967296, which is past the 32-bit limit, so it is bad use rather
  // than nothing.
  if (errno == ERANGE || value > 0xFFFFFFFFull) {
    throw UsageError(option + " takes at most 4294967295, not " + text);
  }
  if (errno != 0 || *end != '\0') return std::nullopt;
  return static_cast<unsigned long>(value);
}

}  // namespace vosk::cli
