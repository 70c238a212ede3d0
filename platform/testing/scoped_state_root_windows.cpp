// The state root on Windows: the product keeps nothing under VOSK_ROOT
// there, so the root is only a fresh temporary folder, pointed at while the
// object lives and removed afterwards, for the files a test makes itself.
// Not thread-safe, as the header says.
#include <stdlib.h>

#include <random>
#include <stdexcept>
#include <system_error>

#include "testing/scoped_state_root.h"

namespace vosk {

ScopedStateRoot::ScopedStateRoot() {
  const std::filesystem::path temp = std::filesystem::temp_directory_path();
  std::random_device random;
  for (int attempt = 0; path_.empty(); ++attempt) {
    const std::filesystem::path candidate = temp / ("vosk-test-" + std::to_string(random()));
    std::error_code error;
    if (std::filesystem::create_directory(candidate, error)) {
      path_ = candidate;
    } else if (error || attempt == 100) {
      throw std::system_error(error, "create_directory " + candidate.string());
    }
  }
  if (const char* old = ::getenv("VOSK_ROOT")) previous_ = old;
  ::_putenv_s("VOSK_ROOT", path_.string().c_str());
}

ScopedStateRoot::~ScopedStateRoot() {
  // An empty value removes the variable.
  ::_putenv_s("VOSK_ROOT", previous_ ? previous_->c_str() : "");
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace vosk
