// One environment variable of the process set to a value while the object
// lives, and the value before (or its absence) put back afterwards; both
// the C runtime's copy and, on Windows, the system's, which
// GetEnvironmentVariableW reads. Not thread-safe: create it on the test's
// main thread while no other thread reads the environment.
#pragma once

#include <optional>
#include <string>

namespace vosk {

class ScopedEnvironmentVariable {
 public:
  ScopedEnvironmentVariable(std::string name, const std::string& value);
  ~ScopedEnvironmentVariable();
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

}  // namespace vosk
