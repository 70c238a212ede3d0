/*
 * Hands out the doubling pauses of a BusyWait.
 */
#include "client/cli/busy_wait.h"

#include <algorithm>

namespace vosk::cli {

namespace {

constexpr std::chrono::seconds kLongestPause{30};

}  // namespace

std::optional<std::chrono::seconds> BusyWait::NextPause() {
  if (!CanWait()) return std::nullopt;
  // With 5 seconds allowed, the pauses are 1, 2 and then 2, the last one cut to what is left.
  const std::chrono::seconds pause = std::min(next_, left_);
  left_ -= pause;
  next_ = std::min(next_ * 2, kLongestPause);
  return pause;
}

}  // namespace vosk::cli
