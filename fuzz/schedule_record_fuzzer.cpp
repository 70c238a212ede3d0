// The client's schedule record as the registry hands it back: a value of
// any type and size stored under the client's key, read by
// ReadScheduleSettings, and the record's due time reckoned as the main
// dialog arms it and its start shown as the schedule dialog shows it.
//
// Input: u32 value type, i64 the clock's now (seconds since 1970), then
// the value's bytes.
#include "client/schedule/schedule_delay.h"
#include "client/schedule/schedule_store.h"
#include "fuzz/byte_script.h"
#include "fuzz/scratch_root.h"
#include "unique_hkey.h"

namespace {

constexpr wchar_t kVolume[] = L"\\\\?\\Volume{6e3f5a2c-9b1d-5e4f-8a7b-0c1d2e3f4a5b}\\";

// The system's calendar at a time the input gives.
class FixedClock final : public vosk::client::ScheduleClock {
 public:
  explicit FixedClock(std::int64_t now) : now_(now) {}
  std::int64_t Now() const override { return now_; }
  vosk::client::LocalTimeOfDay ToLocal(std::int64_t time) const override {
    return vosk::client::SystemScheduleClock().ToLocal(time);
  }
  SYSTEMTIME ToLocalDateTime(std::int64_t time) const override {
    return vosk::client::SystemScheduleClock().ToLocalDateTime(time);
  }
  std::int64_t FromLocalDateTime(const SYSTEMTIME& local) const override {
    return vosk::client::SystemScheduleClock().FromLocalDateTime(local);
  }

 private:
  std::int64_t now_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A zone with summer time, so that local times have both offsets.
  ::setenv("TZ", "Europe/Berlin", 1);
  ::tzset();
  (void)vosk::fuzz::ScratchRoot();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vosk::fuzz::ByteScript script(data, size);
  const DWORD type = script.U32();
  const FixedClock clock(static_cast<std::int64_t>(script.U64()));
  const auto value = script.Rest();

  vosk::fuzz::RemoveFile("registry.dat");
  {
    UniqueHkey key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, vosk::client::kClientRegistryKey, 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, key.out(), nullptr) != ERROR_SUCCESS ||
        RegSetValueExW(key.get(), kVolume, 0, type, value.data(),
                       static_cast<DWORD>(value.size())) != ERROR_SUCCESS) {
      __builtin_trap();
    }
  }
  const vosk::client::ScheduleSettings settings = vosk::client::ReadScheduleSettings(kVolume);
  (void)vosk::client::NextDueDelay(settings.kind, settings.days, settings.start, clock);
  const SYSTEMTIME start = clock.ToLocalDateTime(settings.start);
  (void)clock.FromLocalDateTime(start);
  return 0;
}
