// setenv and unsetenv on Linux; on Windows the C runtime's _putenv_s, where
// an empty value removes the variable, and SetEnvironmentVariableA for the
// system's copy. Not thread-safe, as the header says.
#include "testing/scoped_environment_variable.h"

#include <stdlib.h>

#include <utility>

#ifdef _WIN32
#include "vosk_platform.h"
#endif

namespace vosk {
namespace {

void Set(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
  ::_putenv_s(name.c_str(), value ? value->c_str() : "");
  ::SetEnvironmentVariableA(name.c_str(), value ? value->c_str() : nullptr);
#else
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
#endif
}

}  // namespace

ScopedEnvironmentVariable::ScopedEnvironmentVariable(std::string name, const std::string& value)
    : name_(std::move(name)) {
  if (const char* old = ::getenv(name_.c_str())) previous_ = old;
  Set(name_, value);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() { Set(name_, previous_); }

}  // namespace vosk
