/*
 * Makes a unique directory with mkdtemp, points VOSK_ROOT at it, and afterwards restores or unsets
 * VOSK_ROOT before deleting the directory with all it holds.
 */
#include "testing/scoped_state_root.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

namespace vosk {

ScopedStateRoot::ScopedStateRoot() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vosk-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  // mkdtemp fills in the XXXXXX in place, so pattern now names the new directory.
  path_ = pattern;
  if (const char* old = ::getenv("VOSK_ROOT")) previous_ = old;
  ::setenv("VOSK_ROOT", path_.c_str(), 1);
}

ScopedStateRoot::~ScopedStateRoot() {
  if (previous_) {
    ::setenv("VOSK_ROOT", previous_->c_str(), 1);
  } else {
    ::unsetenv("VOSK_ROOT");
  }
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace vosk
