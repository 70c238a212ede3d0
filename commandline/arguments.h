// The words of one command after its name: long options in the manner of
// git ("--json", "--keep N"), which may come anywhere among the operands,
// and operands; "--" ends the options. Raises UsageError for an option the
// command does not take or one that lacks its value. Not shared between
// threads.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vosk::commandline {

class Arguments {
 public:
  // `flags` take no value; `valued` take the next word and may repeat.
  Arguments(const std::vector<std::string>& words, const std::set<std::string>& flags,
            const std::set<std::string>& valued);

  bool Has(const std::string& option) const {
    return flags_.count(option) != 0 || values_.count(option) != 0;
  }
  // Every value of `option`, in the order given.
  const std::vector<std::string>& Values(const std::string& option) const;
  // The one value of an option given at most once.
  std::optional<std::string> Value(const std::string& option) const;
  // The value given last, for an option whose repetition overrides.
  std::optional<std::string> LastValue(const std::string& option) const;
  const std::vector<std::string>& operands() const { return operands_; }

 private:
  std::set<std::string> flags_;
  std::map<std::string, std::vector<std::string>> values_;
  std::vector<std::string> operands_;
};

}  // namespace vosk::commandline
