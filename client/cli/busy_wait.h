// How long vvss create waits for another shadow copy creation to end
// before it tries again: a pause that doubles from one second up to thirty,
// never past what the operator allowed in all. Only the pauses count
// against the allowance, so the tries an operator waits for are the same
// on a slow machine and a fast one. Not thread-safe; one command's.
#pragma once

#include <chrono>
#include <optional>

namespace vosk::cli {

class BusyWait {
 public:
  explicit BusyWait(std::chrono::seconds allowed) : left_(allowed) {}

  // Whether a pause is left before the next try.
  bool CanWait() const { return left_.count() > 0; }

  // The pause before the next try, taken from what is left; none when
  // nothing is.
  std::optional<std::chrono::seconds> NextPause();

 private:
  std::chrono::seconds left_;
  std::chrono::seconds next_{1};
};

}  // namespace vosk::cli
