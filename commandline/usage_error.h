// Bad use of a program: a command line that cannot be meant as given. The
// program reports it, with the usage that fits, and exits 2, where a failed
// operation exits 1.
#pragma once

#include <stdexcept>

namespace vosk::commandline {

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vosk::commandline
