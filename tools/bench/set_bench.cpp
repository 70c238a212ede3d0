// Whole shadow copy sets through the stand-in VSS service and the VoskVss
// provider library, loaded through COM, against the emulated array on its
// state file: sets of 1, 8 and 64 LUNs on an instant array (every task done
// at its first poll), with a latency L of 0 and 1 ms on every command.
// Prints, per set and phase, the commands the array received and the wall
// time, then discovery's share of the set's commands and time, the
// hold-writes window and the overhead ratio
// (wall time - sleeps) / (commands x L). The provider sleeps only between
// polls of a running task; on an instant array every task is polled once,
// which the "extra polls" column checks. --quick leaves out L = 1 ms;
// --vreplica makes VReplica sets, whose snapshots are handed to replication
// after the writes are let go (the provider waits a second before each
// readiness check, so its sets are slower by a second a LUN while the
// hold-writes window stays that of the take commands); set sizes may be
// given as arguments.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "emulator/array_emulator.h"
#include "emulator/emulated_host.h"
#include "protocol/rscc_wire.h"
#include "tools/bench/bench_world.h"
#include "vss/vss_coordinator.h"
#include "vss/vss_service.h"

namespace vosk {
namespace {

struct PhaseFigures {
  std::string name;
  double milliseconds = 0;
  std::uint64_t commands = 0;
};

// Every command of the world answers after `latency_ms`.
void DelayEveryCommand(std::uint32_t latency_ms) {
  if (latency_ms == 0) return;
  emulator::CurrentArrayEmulator().Transact([&](emulator::EmulatorState& state) {
    emulator::Fault latency;
    latency.kind = emulator::Fault::Kind::kLatency;
    latency.latency_ms = latency_ms;
    state.faults.push_back(latency);  // every command, for ever
    return true;
  });
}

// Task-done commands beyond one per task started: each is a poll of a
// running task, after which the provider sleeps.
std::uint64_t ExtraPolls(const std::vector<emulator::LoggedCommand>& log) {
  std::uint64_t started = 0, polls = 0;
  for (const auto& command : log) {
    if (command.cdb.size() < 2) continue;
    const auto is = [&](std::uint8_t opcode, std::uint8_t sub) {
      return command.cdb[RSCC_CDB_OPCODE] == opcode && command.cdb[RSCC_CDB_SUB] == sub;
    };
    if (is(RSCC_OPCODE_IN, RSCC_SUB_SYNC_CACHE)) ++started;
    if (is(RSCC_OPCODE_OUT, RSCC_SUB_TAKE_REQUEST)) ++started;
    if (is(RSCC_OPCODE_IN, RSCC_SUB_TASK_DONE)) ++polls;
  }
  return polls > started ? polls - started : 0;
}

// Discovery is the AreLunsSupported phase: the provider discovers the
// arrays again for each LUN it is asked about, as it must, before writes
// are held. Its share shows where an operator's time goes.
void PrintDiscoveryShare(const std::vector<PhaseFigures>& phases, std::uint64_t commands,
                         double wall) {
  for (const PhaseFigures& phase : phases) {
    if (phase.name != "AreLunsSupported") continue;
    std::printf(
        "  discovery %llu of %llu commands (%.0f %%), %.1f of %.1f ms (%.0f %%)\n",
        static_cast<unsigned long long>(phase.commands), static_cast<unsigned long long>(commands),
        commands ? 100.0 * static_cast<double>(phase.commands) / static_cast<double>(commands)
                 : 0.0,
        phase.milliseconds, wall, wall > 0 ? 100.0 * phase.milliseconds / wall : 0.0);
  }
}

// The VSS context bit of a VReplica set.
constexpr LONG kVReplicaContext = 0x00040000;

bool RunSet(std::uint32_t luns, std::uint32_t latency_ms, bool vreplica) {
  ScopedStateRoot root;
  const std::string drive = (root.path() / "C").string();
  std::filesystem::create_directories(drive);
  ::setenv("SystemDrive", drive.c_str(), 1);
  bench::BuildWorld(emulator::CurrentArrayEmulator(), 1, luns, vreplica);
  DelayEveryCommand(latency_ms);
  auto coordinator = std::make_unique<vss::CoordinatorRegistration>();
  void* library = ::dlopen(VOSKVSS_PATH, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;
  const auto registration = reinterpret_cast<HRESULT (*)()>(::dlsym(library, "DllRegisterServer"));
  const bool registered = registration != nullptr && registration() == S_OK;
  ::dlclose(library);
  if (!registered) return false;

  emulator::ArrayEmulator& array = emulator::CurrentArrayEmulator();
  emulator::EmulatedScsiHost host;
  std::vector<PhaseFigures> phases;
  std::uint64_t counted = array.CommandCount();
  const auto observe = [&](const std::string& phase) {
    const std::uint64_t now = array.CommandCount();
    phases.push_back({phase, 0, now - counted});
    counted = now;
  };
  std::vector<std::string> disks;
  for (std::uint32_t i = 0; i < luns; ++i) disks.push_back(emulator::DiskPath(i));

  bool ok = false;
  {
    vss::VssService service(host, observe);
    array.ClearCommandLog();
    const vss::SetResult result =
        service.CreateSnapshotSet(disks, VSS_CTX_APP_ROLLBACK | (vreplica ? kVReplicaContext : 0));
    ok = result.result == S_OK && result.shadow_copies.size() == luns;
    if (!ok) {
      std::printf("set of %u LUNs failed: 0x%08X %s\n", luns, static_cast<unsigned>(result.result),
                  result.message.c_str());
    } else {
      double wall = 0;
      std::uint64_t commands = 0;
      std::printf("\n%u LUN(s)%s, L = %u ms\n  %-26s %9s %10s\n", luns,
                  vreplica ? " to VReplica" : "", latency_ms, "phase", "commands", "ms");
      for (std::size_t i = 0; i < phases.size() && i < result.timings.size(); ++i) {
        phases[i].milliseconds = result.timings[i].milliseconds;
        wall += phases[i].milliseconds;
        commands += phases[i].commands;
        std::printf("  %-26s %9llu %10.1f\n", phases[i].name.c_str(),
                    static_cast<unsigned long long>(phases[i].commands), phases[i].milliseconds);
      }
      const std::uint64_t extra_polls = ExtraPolls(array.CommandLog());
      std::printf("  %-26s %9llu %10.1f\n", "whole set", static_cast<unsigned long long>(commands),
                  wall);
      PrintDiscoveryShare(phases, commands, wall);
      std::printf("  hold-writes window %.1f ms; extra polls (provider sleeps) %llu\n",
                  result.hold_writes_milliseconds, static_cast<unsigned long long>(extra_polls));
      std::printf("  per command %.1f us", commands ? wall * 1000 / commands : 0.0);
      if (latency_ms > 0) {
        std::printf("; overhead ratio %.3f", wall / (static_cast<double>(commands) * latency_ms));
      }
      std::printf("\n");
    }
    std::string message;
    for (const auto& copy : result.shadow_copies) (void)service.DeleteShadowCopy(copy.id, message);
  }
  coordinator.reset();
  CoFreeUnusedLibraries();
  ::unsetenv("SystemDrive");
  return ok;
}

}  // namespace
}  // namespace vosk

int main(int argc, char** argv) {
  std::vector<std::uint32_t> sizes;
  std::vector<std::uint32_t> latencies = {0, 1};
  bool vreplica = false;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--quick") {
      latencies = {0};
    } else if (word == "--vreplica") {
      vreplica = true;
    } else if (word.find_first_not_of("0123456789") == std::string::npos && !word.empty() &&
               word.size() < 4 && std::stoul(word) >= 1 && std::stoul(word) <= 64) {
      sizes.push_back(static_cast<std::uint32_t>(std::stoul(word)));
    } else {
      std::fprintf(stderr,
                   "usage: set_bench [--quick] [--vreplica] [LUNS...]   (LUNS 1 to 64; default 1 8 "
                   "64)\n");
      return 2;
    }
  }
  if (sizes.empty()) sizes = {1, 8, 64};
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  bool ok = true;
  for (std::uint32_t latency : latencies) {
    for (std::uint32_t size : sizes) ok = vosk::RunSet(size, latency, vreplica) && ok;
  }
  CoUninitialize();
  return ok ? 0 : 1;
}
