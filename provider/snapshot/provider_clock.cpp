/*
 * Gives the provider's sleeps and seconds a replaceable source. CurrentProviderClock answers the
 * clock stored in the atomic pointer by a ScopedProviderClock, or else a RealClock built on first
 * use. A scope's destructor stores null, so the real clock returns even while another scope is
 * still alive.
 */
#include "provider/snapshot/provider_clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace vosk::provider {
namespace {

class RealClock final : public ProviderClock {
 public:
  void Sleep(std::uint32_t milliseconds) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
  std::int64_t NowSeconds() override {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
};

std::atomic<ProviderClock*> override_clock{nullptr};

}  // namespace

ProviderClock& CurrentProviderClock() {
  static RealClock real;
  ProviderClock* clock = override_clock.load();
  return clock ? *clock : real;
}

ScopedProviderClock::ScopedProviderClock(ProviderClock& clock) { override_clock.store(&clock); }

ScopedProviderClock::~ScopedProviderClock() { override_clock.store(nullptr); }

}  // namespace vosk::provider
