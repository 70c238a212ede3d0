// The provider's sleeps and its clock, behind an interface so that waits of
// minutes are tested in microseconds. The process has one; a test may put
// its own in place for a while. Thread-safe.
#pragma once

#include <cstdint>

namespace vosk::provider {

class ProviderClock {
 public:
  virtual ~ProviderClock() = default;
  virtual void Sleep(std::uint32_t milliseconds) = 0;
  // Seconds since 1970-01-01 00:00 UTC.
  virtual std::int64_t NowSeconds() = 0;
};

// The clock in place: a ScopedProviderClock's, else the real one.
ProviderClock& CurrentProviderClock();

// Puts `clock` in place while the object lives. Overrides do not nest.
class ScopedProviderClock {
 public:
  explicit ScopedProviderClock(ProviderClock& clock);
  ~ScopedProviderClock();
  ScopedProviderClock(const ScopedProviderClock&) = delete;
  ScopedProviderClock& operator=(const ScopedProviderClock&) = delete;
};

}  // namespace vosk::provider
