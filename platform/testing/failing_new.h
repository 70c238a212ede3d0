// Failure on demand for the C++ allocation operators, so tests can reach
// the paths where `new` throws std::bad_alloc in code that does not take an
// allocator. Link the vosk_failing_new object library into the test program:
// it replaces the global operator new and delete (over malloc and free).
// While a ScopedNewFailure lives, every allocation by new fails. One at a
// time; the switch is process-wide, so arm it only where the test controls
// every thread that allocates.
#pragma once

namespace vosk::testing {

class ScopedNewFailure {
 public:
  ScopedNewFailure();
  ~ScopedNewFailure();
  ScopedNewFailure(const ScopedNewFailure&) = delete;
  ScopedNewFailure& operator=(const ScopedNewFailure&) = delete;

  // Allocations refused so far.
  int failures() const;
};

}  // namespace vosk::testing
