/*
 * Maps each emulated disk to its data directory under the state root's "lun-data" folder, and
 * makes, copies and removes those directories. The path helpers only build names;
 * DiskDataDirectory and MakeDataDirectories create directories on disk. TakeSnapshotData copies a
 * LUN's tree into a side directory and then renames it to the snapshot's name, so that name only
 * ever holds a finished copy.
 */
#include "emulator/lun_data.h"

#include <cinttypes>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "base/scope_guard.h"
#include "emulator/command_set.h"
#include "emulator/lun_identity.h"

namespace vosk::emulator {
namespace {

// Zero-padded, uppercase, always 16 digits: 0x1122334455667788 gives "1122334455667788" and 0xAB
// gives "00000000000000AB"; the buffer holds the 16 digits plus the terminator.
std::string Hex16(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIX64, value);
  return text;
}

std::filesystem::path DataRoot(const std::filesystem::path& state_root) {
  return state_root / "lun-data";
}

}  // namespace

std::filesystem::path LunDataDirectory(const std::filesystem::path& state_root,
                                       std::uint64_t system_id, std::uint32_t lun_id) {
  return DataRoot(state_root) / (Hex16(system_id) + "-" + std::to_string(lun_id));
}

std::filesystem::path SnapshotDataDirectory(const std::filesystem::path& state_root,
                                            std::uint64_t system_id, std::uint32_t lun_id,
                                            std::uint32_t tag) {
  return DataRoot(state_root) /
         (Hex16(system_id) + "-" + std::to_string(lun_id) + "-snapshot-" + std::to_string(tag));
}

std::filesystem::path ForeignDiskDataDirectory(const std::filesystem::path& state_root,
                                               std::uint32_t disk_number) {
  return DataRoot(state_root) / ("disk-" + Hex16(ForeignDiskWwn(disk_number)));
}

std::filesystem::path PresentedDataDirectory(const std::filesystem::path& state_root,
                                             std::uint64_t system_id, const Lun& lun) {
  // A LUN that exports a snapshot shows the data of the LUN it was taken from, chosen by
  // snapshot_of and snapshot_tag, not the directory of its own id.
  if (lun.snapshot_of) {
    return SnapshotDataDirectory(state_root, system_id, *lun.snapshot_of, lun.snapshot_tag);
  }
  return LunDataDirectory(state_root, system_id, lun.id);
}

std::filesystem::path DiskDataDirectory(const std::filesystem::path& state_root,
                                        const EmulatorState& state, const HostPath& disk) {
  std::filesystem::path directory;
  if (disk.foreign) {
    directory = ForeignDiskDataDirectory(state_root, disk.disk_number);
  } else {
    const Array* array = state.FindArray(disk.system_id);
    const Lun* lun = array ? array->FindLun(disk.lun_id) : nullptr;
    // A missing array and a missing LUN both end here, before anything is created for a path the
    // state cannot resolve.
    if (lun == nullptr) {
      throw std::invalid_argument("disk " + std::to_string(disk.disk_number) + " is LUN " +
                                  std::to_string(disk.lun_id) + " of array 0x" +
                                  Hex16(disk.system_id) + ", which the array does not have");
    }
    directory = PresentedDataDirectory(state_root, disk.system_id, *lun);
  }
  // Made on every call, so a directory removed since the disk was created comes back empty instead
  // of failing the caller.
  std::filesystem::create_directories(directory);
  return directory;
}

void MakeDataDirectories(const std::filesystem::path& state_root, const EmulatorState& state) {
  for (const Array& array : state.arrays) {
    for (const Lun& lun : array.luns) {
      std::filesystem::create_directories(PresentedDataDirectory(state_root, array.system_id, lun));
    }
  }
  for (const HostPath& path : state.paths) {
    if (path.foreign) {
      std::filesystem::create_directories(ForeignDiskDataDirectory(state_root, path.disk_number));
    }
  }
}

CopyStats TakeSnapshotData(const std::filesystem::path& state_root, std::uint64_t system_id,
                           std::uint32_t lun_id, std::uint32_t tag, CopyMethod first) {
  const std::filesystem::path source = LunDataDirectory(state_root, system_id, lun_id);
  const std::filesystem::path destination =
      SnapshotDataDirectory(state_root, system_id, lun_id, tag);
  std::filesystem::path partial = destination;
  partial += ".copying";
  std::filesystem::remove_all(partial);
  // Cleared first because the rename below cannot replace a non-empty directory left under the
  // snapshot's name.
  std::filesystem::remove_all(destination);
  // Made when absent, so a LUN with no data yet gives an empty snapshot rather than a copy error.
  std::filesystem::create_directories(source);
  // Runs when CopyTree or the rename throws; errors are ignored so the cleanup cannot replace the
  // exception being thrown.
  ScopeGuard remove_partial([&] {
    std::error_code ignored;
    std::filesystem::remove_all(partial, ignored);
  });
  const CopyStats stats = CopyTree(source, partial, first);
  std::filesystem::rename(partial, destination);
  // Cancelled only after the rename, when the partial path no longer exists.
  remove_partial.Cancel();
  return stats;
}

void DeleteSnapshotData(const std::filesystem::path& state_root, std::uint64_t system_id,
                        std::uint32_t lun_id, std::uint32_t tag) {
  std::filesystem::remove_all(SnapshotDataDirectory(state_root, system_id, lun_id, tag));
}

}  // namespace vosk::emulator
