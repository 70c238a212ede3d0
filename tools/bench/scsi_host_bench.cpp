// The cost of talking to the emulated array through the emulated SCSI host:
// one vendor command's round trip, and a host-side discovery walk (open each
// adapter, read its inquiry data, look up the disk of every device among
// 128 disk numbers) as adapters and disks grow. Each runs over the
// in-memory store and over the state file that separate processes share.
#include <benchmark/benchmark.h>

#include <array>

#include "emulator/emulated_host.h"
#include "protocol/rscc_wire.h"
#include "tools/bench/bench_world.h"

namespace vosk {
namespace {

using bench::BuildWorld;
using bench::MakeStore;

// A read-only vendor command (the system id) on arrays of 1 and 128 LUNs:
// its cost should not grow with the array.
void VendorCommand(benchmark::State& bench) {
  ScopedStateRoot root;
  emulator::ArrayEmulator emulator(MakeStore(bench.range(0) != 0, root));
  BuildWorld(emulator, 1, static_cast<std::uint32_t>(bench.range(1)));
  emulator::EmulatedScsiHost host(emulator);
  std::array<std::uint8_t, RSCC_CDB_SIZE> cdb{};
  cdb[RSCC_CDB_OPCODE] = RSCC_OPCODE_IN;
  cdb[RSCC_CDB_SUB] = RSCC_SUB_GET_SYSTEM_ID;
  cdb[RSCC_CDB_LENGTH + 3] = RSCC_SYSTEM_ID_SIZE;
  std::array<std::uint8_t, 8> reply{};
  scsi::PassThroughResult result;
  for (auto _ : bench) {
    if (host.PassThrough("\\\\.\\physicaldrive0", {}, {cdb, scsi::DataDirection::kIn, reply},
                         result) != 0) {
      bench.SkipWithError("pass-through failed");
    }
  }
  bench.SetLabel(bench.range(0) ? "state file" : "memory");
}
BENCHMARK(VendorCommand)->ArgNames({"file", "luns"})->Args({0, 1})->Args({1, 1})->Args({1, 128});

void Discovery(benchmark::State& bench) {
  ScopedStateRoot root;
  emulator::ArrayEmulator emulator(MakeStore(bench.range(2) != 0, root));
  const auto adapters = static_cast<std::uint32_t>(bench.range(0));
  const auto disks = static_cast<std::uint32_t>(bench.range(1));
  BuildWorld(emulator, adapters, disks);
  emulator::EmulatedScsiHost host(emulator);
  for (auto _ : bench) {
    std::size_t found = 0;
    for (std::uint32_t number = 0; number < 32; ++number) {
      std::unique_ptr<scsi::ScsiAdapter> adapter;
      if (host.OpenAdapter(number, adapter) != 0) break;
      std::vector<scsi::InquiryRecord> devices;
      if (adapter->ReadInquiryData(devices) != 0) continue;
      for (const auto& device : devices) {
        std::string path;
        if (scsi::FindDisk(host, number, device.address, path) == 0) ++found;
      }
    }
    if (found != disks) bench.SkipWithError("not every disk was found");
  }
  bench.SetLabel(bench.range(2) ? "state file" : "memory");
}
BENCHMARK(Discovery)
    ->ArgNames({"adapters", "disks", "file"})
    ->Args({1, 4, 0})
    ->Args({8, 32, 0})
    ->Args({32, 128, 0})
    ->Args({32, 128, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vosk

BENCHMARK_MAIN();
