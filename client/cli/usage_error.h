// Bad use of vvss: a command line that cannot be meant as given. It is
// reported with the command's usage and ends the run with exit code 2,
// where a failed operation ends it with 1.
#pragma once

#include <stdexcept>

namespace vosk::cli {

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vosk::cli
