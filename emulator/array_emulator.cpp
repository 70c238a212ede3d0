#include "emulator/array_emulator.h"

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "base/state_root.h"
#include "emulator/faults.h"
#include "emulator/lun_data.h"
#include "scsi/scsi_host.h"

namespace vosk::emulator {
namespace {

std::int64_t WallClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// An injected latency lasts what it says: a plain sleep overshoots by the
// timer's slack (some 50 us a sleep here), which would pass for the
// product's own cost in a benchmark. So the last stretch is waited out.
void RealWait(std::chrono::steady_clock::time_point reached, std::chrono::milliseconds latency) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kWaitedOut = std::chrono::microseconds(200);
  const auto deadline = reached + latency;
  std::this_thread::sleep_until(deadline - kWaitedOut);
  while (Clock::now() < deadline) std::this_thread::yield();
}

}  // namespace

ArrayEmulator::ArrayEmulator(std::unique_ptr<EmulatorStore> store)
    : ArrayEmulator(std::move(store), WallClockMs, RealWait) {}

ArrayEmulator::ArrayEmulator(std::unique_ptr<EmulatorStore> store, Clock clock, Wait wait)
    : store_(std::move(store)),
      data_root_(store_->Directory()),
      clock_(std::move(clock)),
      wait_(std::move(wait)) {}

CommandContext ArrayEmulator::Context(std::int64_t now_ms) const {
  return {now_ms, data_root_ ? &*data_root_ : nullptr};
}

DeviceReply ArrayEmulator::Execute(std::uint32_t disk_number, const CommandInput& input,
                                   std::uint32_t timeout_seconds) {
  // A latency is the device's time from the command to its answer: the
  // emulator's own work is done within it, as an array's is.
  const auto reached = std::chrono::steady_clock::now();
  DeviceReply reply;
  std::uint32_t wait_ms = 0;
  const std::uint32_t timeout_ms = timeout_seconds * 1000;
  store_->Apply([&](EmulatorState& state) {
    const CommandContext context = Context(clock_());
    const bool replications_finished = FinishReplications(state, context);
    const HostPath* found = state.FindPathByDisk(disk_number);
    if (found == nullptr) {
      reply.host_error = scsi::kHostErrorFileNotFound;
      return replications_finished;
    }
    const HostPath device = *found;  // executing may add or remove paths
    FaultEffects effects = TakeFaults(state.faults, input.cdb);
    wait_ms = std::min(effects.latency_ms, timeout_ms);
    if (effects.host_error || effects.latency_ms >= timeout_ms) {
      reply.host_error = effects.host_error.value_or(scsi::kHostErrorTimeout);
      return replications_finished || effects.counted;  // the command never reached the array
    }
    CommandOutput output =
        effects.answer ? std::move(*effects.answer) : ExecuteCommand(state, device, input, context);
    if (output.data.size() > input.allocation) output.data.resize(input.allocation);
    if (effects.reply_length && input.data_in) {
      output.data.resize(std::min(*effects.reply_length, input.allocation), 0xEE);
    }
    LoggedCommand logged;
    logged.disk = disk_number;
    logged.cdb.assign(input.cdb.begin(), input.cdb.end());
    logged.data_in = input.data_in;
    logged.data_out.assign(input.data_out.begin(), input.data_out.end());
    logged.allocation = input.allocation;
    logged.status = output.status;
    logged.sense = output.sense;
    logged.transferred =
        static_cast<std::uint32_t>(input.data_in ? output.data.size() : input.data_out.size());
    logged.copy = output.copy;
    store_->Log(logged);
    reply.status = output.status;
    reply.sense = std::move(output.sense);
    reply.data = std::move(output.data);
    return replications_finished || effects.counted || output.changed_state;
  });
  if (wait_ms > 0) wait_(reached, std::chrono::milliseconds(wait_ms));
  return reply;
}

void ArrayEmulator::Transact(const std::function<bool(EmulatorState&)>& body) {
  store_->Transact([&](EmulatorState& state) {
    if (!body(state)) return false;
    // Under the lock, before the state is kept: should keeping it fail, what
    // is left is an empty directory, as a new LUN of that id would get anyway.
    if (data_root_) MakeDataDirectories(*data_root_, state);
    return true;
  });
}

void ArrayEmulator::Read(const std::function<void(const EmulatorState&)>& body) {
  // Replications end by time alone; whoever looks first after that sees
  // them ended, and writes the change.
  const std::int64_t now_ms = clock_();
  bool ended = false;
  store_->Read([&](const EmulatorState& state) {
    ended = ReplicationsEnded(state, now_ms);
    if (!ended) body(state);
  });
  if (!ended) return;
  store_->Transact([&](EmulatorState& state) {
    const bool changed = FinishReplications(state, Context(now_ms));
    body(state);
    return changed;
  });
}

EmulatorState ArrayEmulator::Snapshot() {
  EmulatorState copy;
  Read([&](const EmulatorState& state) { copy = state; });
  return copy;
}

ArrayEmulator& CurrentArrayEmulator() {
  static std::mutex mutex;
  static std::map<std::filesystem::path, std::unique_ptr<ArrayEmulator>> emulators;
  const std::filesystem::path root = StateRoot();
  std::lock_guard guard(mutex);
  auto& emulator = emulators[root];
  if (!emulator) emulator = std::make_unique<ArrayEmulator>(MakeFileStore(root));
  return *emulator;
}

}  // namespace vosk::emulator
