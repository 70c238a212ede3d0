/*
 * Forks one child per index, each exiting 0 when its body answers true and 1 otherwise, then reaps
 * every child it made and folds their exit states into one answer.
 */
#include "testing/processes.h"

#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace vosk {

bool RunInProcesses(int count, const std::function<bool(int index)>& body) {
  bool all = true;
  std::vector<pid_t> children;
  for (int index = 0; index < count; ++index) {
    const pid_t child = ::fork();
    // _exit ends the child without running the parent's atexit handlers or flushing its stdio.
    if (child == 0) ::_exit(body(index) ? 0 : 1);
    if (child < 0) {
      all = false;
      continue;
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    // `all` comes last, so every child is reaped even after an earlier failure; a child killed by
    // a signal fails WIFEXITED.
    all = ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
          all;
  }
  return all;
}

}  // namespace vosk
