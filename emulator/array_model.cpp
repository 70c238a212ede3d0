/*
 * Lookups over the emulated world's lists. Each Find scans its vector in order and returns a
 * pointer to the first match, or nullptr when none matches. The Free functions pick the lowest
 * number that no host path uses yet. The pointers point into vectors, so adding to or removing
 * from a list can invalidate them.
 */
#include "emulator/array_model.h"

#include <algorithm>

namespace vosk::emulator {
namespace {

// `auto*` takes its constness from `items`, so this one helper serves both the const and non-const
// overloads.
template <typename Items, typename Predicate>
auto* FindIn(Items& items, Predicate predicate) {
  auto it = std::find_if(items.begin(), items.end(), predicate);
  return it == items.end() ? nullptr : &*it;
}

}  // namespace

Lun* Array::FindLun(std::uint32_t id) {
  return FindIn(luns, [&](const Lun& lun) { return lun.id == id; });
}

const Lun* Array::FindLun(std::uint32_t id) const {
  return FindIn(luns, [&](const Lun& lun) { return lun.id == id; });
}

VolumeGroup* Array::FindVolumeGroup(std::uint32_t id) {
  return FindIn(volume_groups, [&](const VolumeGroup& group) { return group.id == id; });
}

// A snapshot is identified by its source LUN and its tag together.
Snapshot* Array::FindSnapshot(std::uint32_t source_lun, std::uint32_t tag) {
  return FindIn(snapshots, [&](const Snapshot& snapshot) {
    return snapshot.source_lun == source_lun && snapshot.tag == tag;
  });
}

Task* Array::FindTask(std::uint32_t id) {
  return FindIn(tasks, [&](const Task& task) { return task.id == id; });
}

Array* EmulatorState::FindArray(std::uint64_t system_id) {
  return FindIn(arrays, [&](const Array& array) { return array.system_id == system_id; });
}

const Array* EmulatorState::FindArray(std::uint64_t system_id) const {
  return FindIn(arrays, [&](const Array& array) { return array.system_id == system_id; });
}

Adapter* EmulatorState::FindAdapter(std::uint32_t number) {
  return FindIn(adapters, [&](const Adapter& adapter) { return adapter.number == number; });
}

const Adapter* EmulatorState::FindAdapter(std::uint32_t number) const {
  return FindIn(adapters, [&](const Adapter& adapter) { return adapter.number == number; });
}

HostPath* EmulatorState::FindPathByDisk(std::uint32_t disk_number) {
  return FindIn(paths, [&](const HostPath& path) { return path.disk_number == disk_number; });
}

const HostPath* EmulatorState::FindPathByDisk(std::uint32_t disk_number) const {
  return FindIn(paths, [&](const HostPath& path) { return path.disk_number == disk_number; });
}

// Tries 0, 1, 2 and so on until a number is unused: paths holding disks 0, 1 and 3 give 2. Among
// the first paths.size() + 1 numbers at least one is always free, so the loop ends.
std::uint32_t EmulatorState::FreeDiskNumber() const {
  for (std::uint32_t number = 0;; ++number) {
    if (std::none_of(paths.begin(), paths.end(),
                     [&](const HostPath& path) { return path.disk_number == number; })) {
      return number;
    }
  }
}

std::uint8_t EmulatorState::FreeHostLun(std::uint32_t adapter, std::uint8_t bus,
                                        std::uint8_t target) const {
  // Only 0 to 254 are searched; when all of them are taken at that adapter, bus and target, the
  // answer is 255.
  for (unsigned lun = 0; lun < 255; ++lun) {
    if (std::none_of(paths.begin(), paths.end(), [&](const HostPath& path) {
          return path.adapter == adapter && path.bus == bus && path.target == target &&
                 path.lun == lun;
        })) {
      return static_cast<std::uint8_t>(lun);
    }
  }
  return 255;
}

}  // namespace vosk::emulator
