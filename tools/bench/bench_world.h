// The emulated world the benchmarks measure: one array whose LUNs are
// spread evenly over the host's adapters, kept in memory or in the state
// file that separate processes share.
#pragma once

#include <memory>

#include "emulator/array_emulator.h"
#include "emulator/world_setup.h"
#include "testing/scoped_state_root.h"

namespace vosk::bench {

inline constexpr std::uint64_t kSystemId = 0x1122334455667788;

inline std::unique_ptr<emulator::EmulatorStore> MakeStore(bool on_file,
                                                          const ScopedStateRoot& root) {
  return on_file ? emulator::MakeFileStore(root.path()) : emulator::MakeMemoryStore();
}

// An array with `disks` LUNs spread evenly over `adapters` adapters, with
// replication (VReplica) when `replication`.
inline void BuildWorld(emulator::ArrayEmulator& emulator, std::uint32_t adapters,
                       std::uint32_t disks, bool replication = false) {
  emulator.Transact([&](emulator::EmulatorState& state) {
    emulator::AddArray(state, {kSystemId, "Bench", replication, {}});
    emulator::AddVolumeGroup(state, kSystemId, 1, 1 << 20);
    for (std::uint32_t adapter = 0; adapter < adapters; ++adapter) {
      emulator::AddAdapter(state, adapter, false);
    }
    for (std::uint32_t disk = 0; disk < disks; ++disk) {
      emulator::LunDefinition lun;
      lun.system_id = kSystemId;
      lun.volume_group = 1;
      lun.position = emulator::HostPosition{disk % adapters, 0, 0, std::nullopt};
      emulator::AddLun(state, lun);
    }
    return true;
  });
}

}  // namespace vosk::bench
