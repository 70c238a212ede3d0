/*
 * Reports each distinct pair of who and error text once per process, remembering what was already
 * said in a set guarded by a mutex.
 */
#include "base/unusable_state.h"

#include <mutex>
#include <set>
#include <string>

#include "base/event_log_file.h"

namespace vosk {

void ReportUnusableState(std::string_view who, const std::exception& error) {
  static std::mutex mutex;
  static std::set<std::string> said;
  const std::string text = error.what();
  {
    const std::lock_guard lock(mutex);
    if (!said.insert(std::string(who) + ": " + text).second) return;
  }
  // Reported after the lock is released, so the log write runs outside the mutex.
  ReportStandInEvent(who, text);
}

}  // namespace vosk
