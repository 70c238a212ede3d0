/*
 * Turns the current emulator state into the disk list the Win32 host model reads: one entry per
 * host path, with the WWN the disk answers INQUIRY with and a data directory under the state root,
 * sorted by disk number, and installs that list as the host-disk source only when the configured
 * host is emulated.
 */
#include "emulator/host_disk_source.h"

#include <algorithm>

#include "base/state_root.h"
#include "emulator/array_emulator.h"
#include "emulator/command_set.h"
#include "emulator/configured_host.h"
#include "emulator/lun_data.h"
#include "emulator/lun_identity.h"

namespace vosk::emulator {
namespace {

// The world wide name the disk answers INQUIRY with.
std::uint64_t DiskWwn(const EmulatorState& state, const HostPath& path) {
  // A foreign path, or one whose array or LUN the state lacks, falls back to the WWN made from its
  // disk number.
  const Array* array = path.foreign ? nullptr : state.FindArray(path.system_id);
  const Lun* lun = array ? array->FindLun(path.lun_id) : nullptr;
  return lun ? lun->wwn : ForeignDiskWwn(path.disk_number);
}

}  // namespace

std::vector<win32::HostDisk> EmulatedHostDisks() {
  const std::filesystem::path root = StateRoot();
  std::vector<win32::HostDisk> disks;
  CurrentArrayEmulator().Read([&](const EmulatorState& state) {
    for (const HostPath& path : state.paths) {
      disks.push_back(
          {path.disk_number, DiskWwn(state, path), DiskDataDirectory(root, state, path)});
    }
  });
  std::sort(disks.begin(), disks.end(),
            [](const win32::HostDisk& a, const win32::HostDisk& b) { return a.number < b.number; });
  return disks;
}

void UseConfiguredHostDisks() {
  if (ConfiguredHostIsEmulated()) {
    win32::SetHostDiskSource(EmulatedHostDisks);
  } else {
    win32::SetHostDiskSource(nullptr);
  }
}

}  // namespace vosk::emulator
