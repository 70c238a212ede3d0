// A fresh, empty state root for one test: a temporary directory that
// VOSK_ROOT points at while the object lives, removed afterwards. Not
// thread-safe: create it on the test's main thread before starting others.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vosk {

class ScopedStateRoot {
 public:
  ScopedStateRoot();
  ~ScopedStateRoot();
  ScopedStateRoot(const ScopedStateRoot&) = delete;
  ScopedStateRoot& operator=(const ScopedStateRoot&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::optional<std::string> previous_;
};

}  // namespace vosk
