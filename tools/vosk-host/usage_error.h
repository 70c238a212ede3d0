// Bad use of vosk-host: a command line that cannot be meant as given. The
// tool reports it and exits 2, where a failed operation exits 1.
#pragma once

#include <stdexcept>

namespace vosk::vosk_host {

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vosk::vosk_host
