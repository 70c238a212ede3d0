// The array control library over the emulated host: vendor commands per
// second, and the cost of a discovery (RSCC_discover_ex and the walk) as
// adapters and disks grow, over the in-memory store and the shared state file.
#include <benchmark/benchmark.h>

#include "provider/array/rscc.h"
#include "emulator/emulated_host.h"
#include "tools/bench/bench_world.h"

namespace vosk {
namespace {

// Members are built in declaration order, so root exists before MakeStore reads its path; the
// world itself is filled in the constructor body, after host and its override exist.
struct World {
  World(bool on_file, std::uint32_t adapters, std::uint32_t disks)
      : emulator(bench::MakeStore(on_file, root)) {
    bench::BuildWorld(emulator, adapters, disks);
  }

  ScopedStateRoot root;
  emulator::ArrayEmulator emulator;
  emulator::EmulatedScsiHost host{emulator};
  scsi::ScopedScsiHostOverride override_host{host};
};

// Returns how many descriptors one discovery yields, 0 when the discovery fails, and closes the
// list after the walk.
std::size_t DiscoverAndWalk() {
  rscc_list list = nullptr;
  if (RSCC_discover_ex(0, &list) != RSCC_OK) return 0;
  std::uint8_t desc[RSCC_DESC_SIZE];
  std::uint32_t room = RSCC_DESC_SIZE;
  std::size_t found = 0;
  while (RSCC_enum_next(list, desc, &room) == RSCC_OK) ++found;
  (void)RSCC_close(list);
  return found;
}

void Command(benchmark::State& bench) {
  // Argument 0 picks the in-memory store and 1 the state file; one adapter and one LUN give a
  // single device to link to.
  World world(bench.range(0) != 0, 1, 1);
  std::uint8_t desc[RSCC_DESC_SIZE];
  rscc_list list = nullptr;
  std::uint32_t room = RSCC_DESC_SIZE;
  rscc_link link = nullptr;
  if (RSCC_discover_ex(0, &list) != RSCC_OK || RSCC_enum_next(list, desc, &room) != RSCC_OK ||
      RSCC_open_link(desc, nullptr, &link) != RSCC_OK) {
    bench.SkipWithError("no link");
    return;
  }
  (void)RSCC_close(list);
  std::uint32_t count = 0;
  // Each iteration is one get_avail_snaps round trip over the same open link, so discovery and
  // link setup stay out of the timing.
  for (auto _ : bench) {
    if (RSCC_get_avail_snaps(link, 1, &count) != RSCC_OK) bench.SkipWithError("command failed");
  }
  (void)RSCC_close(link);
  // One item per iteration makes the report show commands per second.
  bench.SetItemsProcessed(bench.iterations());
  bench.SetLabel(bench.range(0) ? "state file" : "memory");
}
BENCHMARK(Command)->Arg(0)->Arg(1);

void Discovery(benchmark::State& bench) {
  const auto adapters = static_cast<std::uint32_t>(bench.range(0));
  const auto disks = static_cast<std::uint32_t>(bench.range(1));
  World world(bench.range(2) != 0, adapters, disks);
  for (auto _ : bench) {
    // The expected count is disks capped at RSCC_MAX_ENTRIES.
    if (DiscoverAndWalk() != std::min<std::size_t>(disks, RSCC_MAX_ENTRIES)) {
      bench.SkipWithError("discovery missed devices");
    }
  }
  bench.SetLabel(bench.range(2) ? "state file" : "memory");
}
BENCHMARK(Discovery)
    ->ArgNames({"adapters", "disks", "file"})
    ->Args({1, 1, 0})
    ->Args({1, 16, 0})
    ->Args({4, 32, 0})
    ->Args({16, 64, 0})
    ->Args({32, 128, 0})
    ->Args({1, 16, 1})
    ->Args({32, 128, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vosk

BENCHMARK_MAIN();
