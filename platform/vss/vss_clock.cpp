/*
 * Chooses the clock in place: the one a ScopedVssClock stored in an atomic pointer, else a
 * function-local steady clock. The destructor stores null rather than the previous clock, so
 * overrides do not nest.
 */
#include "vss/vss_clock.h"

#include <atomic>

namespace vosk::vss {
namespace {

class SteadyClock final : public VssClock {
 public:
  TimePoint Now() override { return std::chrono::steady_clock::now(); }
};

std::atomic<VssClock*> override_clock{nullptr};

}  // namespace

VssClock& CurrentVssClock() {
  static SteadyClock steady;
  VssClock* clock = override_clock.load();
  return clock ? *clock : steady;
}

ScopedVssClock::ScopedVssClock(VssClock& clock) { override_clock.store(&clock); }

ScopedVssClock::~ScopedVssClock() { override_clock.store(nullptr); }

}  // namespace vosk::vss
