#include "testing/lock_held_elsewhere.h"

#include <sys/wait.h>
#include <unistd.h>

#include "base/file_lock.h"

namespace vosk {

LockHeldElsewhere::LockHeldElsewhere(const std::filesystem::path& lock_path) {
  int ready[2], release[2];
  if (::pipe(ready) != 0) return;
  if (::pipe(release) != 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return;
  }
  holder_ = ::fork();
  if (holder_ == 0) {
    ::close(ready[0]);
    ::close(release[1]);
    auto lock = FileLock::TryExclusive(lock_path);
    char byte = lock ? 1 : 0;
    (void)!::write(ready[1], &byte, 1);
    // Until the test releases it, or goes: either ends this read.
    (void)!::read(release[0], &byte, 1);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  release_ = release[1];
  // A holder that dies first closes its end, so this read ends either way.
  char byte = 0;
  held_ = holder_ > 0 && ::read(ready[0], &byte, 1) == 1 && byte == 1;
  ::close(ready[0]);
}

LockHeldElsewhere::~LockHeldElsewhere() { Release(); }

void LockHeldElsewhere::Release() {
  if (release_ >= 0) {
    ::close(release_);
    release_ = -1;
  }
  if (holder_ > 0) {
    ::waitpid(holder_, nullptr, 0);
    holder_ = -1;
  }
  held_ = false;
}

}  // namespace vosk
