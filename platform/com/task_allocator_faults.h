// Failure on demand for the task allocator of the COM stand-in, so tests
// can reach every allocation-failure path: while the object lives, the
// next `successes` allocations (CoTaskMemAlloc, CoTaskMemRealloc) succeed
// and every later one fails. One at a time; create it on the thread that
// makes the allocations, or before any other thread allocates.
#pragma once

namespace vosk::com {

class ScopedTaskAllocatorFailure {
 public:
  explicit ScopedTaskAllocatorFailure(int successes);
  ~ScopedTaskAllocatorFailure();
  ScopedTaskAllocatorFailure(const ScopedTaskAllocatorFailure&) = delete;
  ScopedTaskAllocatorFailure& operator=(const ScopedTaskAllocatorFailure&) = delete;

  // Allocations refused so far.
  int failures() const;
};

}  // namespace vosk::com
