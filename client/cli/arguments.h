// The words of one vvss command after its name: options, which may come
// anywhere among the operands, and operands. Raises UsageError for an
// option the command does not take or one that lacks its value.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vosk::cli {

class Arguments {
 public:
  // `flags` take no value; `valued` take the next word and may repeat.
  Arguments(const std::vector<std::string>& words, const std::set<std::string>& flags,
            const std::set<std::string>& valued);

  bool Has(const std::string& flag) const { return flags_.count(flag) != 0; }
  const std::vector<std::string>& Values(const std::string& option) const;
  // The one value of an option given at most once.
  std::optional<std::string> Value(const std::string& option) const;
  const std::vector<std::string>& operands() const { return operands_; }

 private:
  std::set<std::string> flags_;
  std::map<std::string, std::vector<std::string>> values_;
  std::vector<std::string> operands_;
};

// A whole number in decimal or, with 0x, hexadecimal; nothing when `text`
// is no such number. Raises UsageError, naming `option`, for a number that
// does not fit 32 bits.
std::optional<unsigned long> ParseNumber(const std::string& option, const std::string& text);

}  // namespace vosk::cli
