// For tests of cross-process exclusion: another process holds a lock file
// exclusively while the object lives. The constructor returns once that
// process holds the lock or has failed to take it (held() says which);
// Release() lets the lock go and waits for the process to end. Create it on
// the test's main thread.
#pragma once

#include <sys/types.h>

#include <filesystem>

namespace vosk {

class LockHeldElsewhere {
 public:
  explicit LockHeldElsewhere(const std::filesystem::path& lock_path);
  ~LockHeldElsewhere();
  LockHeldElsewhere(const LockHeldElsewhere&) = delete;
  LockHeldElsewhere& operator=(const LockHeldElsewhere&) = delete;

  bool held() const { return held_; }
  void Release();

 private:
  pid_t holder_ = -1;
  int release_ = -1;  // the write end the holder waits on
  bool held_ = false;
};

}  // namespace vosk
