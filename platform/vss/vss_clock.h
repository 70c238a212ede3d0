// The stand-in VSS service's clock and the limits the platform sets on the
// time a set may hold the system still: writes held at most 10 seconds
// between the flush and the provider's commit, writers frozen at most 60
// seconds. The clock is behind an interface so that a test reaches either
// limit in microseconds. The process has one; a test may put its own in
// place for a while. Thread-safe.
#pragma once

#include <chrono>

namespace vosk::vss {

// The kernel cancels a flush-and-hold that the commit has not released in
// this time, and the set fails.
inline constexpr std::chrono::seconds kHoldWritesLimit{10};

// A writer frozen longer than this fails at freeze, and the set with it.
inline constexpr std::chrono::seconds kWriterFreezeLimit{60};

class VssClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~VssClock() = default;
  virtual TimePoint Now() = 0;
};

// The clock in place: a ScopedVssClock's, else the real steady clock.
VssClock& CurrentVssClock();

// Puts `clock` in place while the object lives. Overrides do not nest.
class ScopedVssClock {
 public:
  explicit ScopedVssClock(VssClock& clock);
  ~ScopedVssClock();
  ScopedVssClock(const ScopedVssClock&) = delete;
  ScopedVssClock& operator=(const ScopedVssClock&) = delete;
};

}  // namespace vosk::vss
