/*
 * Matches the emulated array's own snapshot list against the catalogue of shadow copies.
 * SnapshotOf follows a shadow copy's snapshot disk through the host's paths to a LUN that is a
 * snapshot, then to the array's snapshot with the same source LUN and tag, and checks that against
 * the original disk. FindOrphans reports every array snapshot that no catalogue entry reaches this
 * way, and FindStaleShadowCopies reports the entries that reach none, with the reason.
 * DeleteOrphan goes through the control library: discover, enumerate to the orphan's array, open a
 * link, then delete by source LUN and tag.
 */
#include "tools/vss-sim/orphans.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "emulator/emulated_host.h"
#include "provider/array/rscc.h"
#include "vss/requestor_lookup.h"

namespace vosk::vss_sim {
namespace {

// Closes a list or link handle of the library when it goes.
class RsccHandle {
 public:
  RsccHandle() = default;
  // Copies are refused, so each handle is closed at most once; the code that close returns is
  // dropped.
  ~RsccHandle() {
    if (handle_ != nullptr) (void)RSCC_close(handle_);
  }
  RsccHandle(const RsccHandle&) = delete;
  RsccHandle& operator=(const RsccHandle&) = delete;
  // Hands the handle's slot to the library call that opens it.
  void** put() { return &handle_; }
  void* get() const { return handle_; }

 private:
  void* handle_ = nullptr;
};

const emulator::HostPath* PathOfDisk(const emulator::EmulatorState& world,
                                     const std::string& disk) {
  // A disk text that yields no number, or a number the host shows no path for, gives nullptr.
  const auto number = vss::DiskNumberOf(disk);
  return number ? world.FindPathByDisk(*number) : nullptr;
}

// The snapshot that the snapshot disk of `copy` presents, or why there is
// none of the disk `copy` was made of.
struct Presented {
  // Each return of SnapshotOf sets exactly one of these: snapshot when the copy's disk presents
  // its snapshot, and why_not otherwise.
  const emulator::Snapshot* snapshot = nullptr;
  const char* why_not = nullptr;
};

Presented SnapshotOf(const emulator::EmulatorState& world, const vss::ShadowCopy& copy) {
  const emulator::HostPath* disk = PathOfDisk(world, copy.snapshot_disk);
  if (disk == nullptr) return {.why_not = "the host no longer shows that disk"};
  // A foreign path has no array of the world behind it, and a LUN without snapshot_of is an
  // ordinary LUN, so both end in "presents no snapshot".
  const emulator::Array* array = disk->foreign ? nullptr : world.FindArray(disk->system_id);
  const emulator::Lun* lun = array != nullptr ? array->FindLun(disk->lun_id) : nullptr;
  if (lun == nullptr || !lun->snapshot_of) return {.why_not = "that disk presents no snapshot"};
  // The array's snapshot is found by the LUN's source and tag. A snapshot LUN whose snapshot is
  // gone from the array finds none.
  const auto snapshot =
      std::find_if(array->snapshots.begin(), array->snapshots.end(), [&](const auto& s) {
        return s.source_lun == *lun->snapshot_of && s.tag == lun->snapshot_tag;
      });
  if (snapshot == array->snapshots.end()) return {.why_not = "that disk presents no snapshot"};
  // Only an original disk that still shows an ordinary LUN of an array
  // tells a snapshot of another disk; gone, its number may be another's.
  const emulator::HostPath* original = PathOfDisk(world, copy.original);
  const emulator::Array* original_array =
      original != nullptr && !original->foreign ? world.FindArray(original->system_id) : nullptr;
  const emulator::Lun* original_lun =
      original_array != nullptr ? original_array->FindLun(original->lun_id) : nullptr;
  // In the test, a copy of physicaldrive0 whose disk presents the second LUN's snapshot fails
  // here, because the original's LUN is not that snapshot's source.
  if (original_lun != nullptr && !original_lun->snapshot_of &&
      (original_array != array || original_lun->id != snapshot->source_lun)) {
    return {.why_not = "that disk presents a snapshot of another disk"};
  }
  return {.snapshot = &*snapshot};
}

}  // namespace

std::vector<Orphan> FindOrphans(const emulator::EmulatorState& world,
                                const std::vector<vss::ShadowCopy>& catalogue) {
  // These point into world's own snapshot lists, so the search below compares by identity, and two
  // snapshots with equal fields stay apart.
  std::vector<const emulator::Snapshot*> owned;
  for (const vss::ShadowCopy& copy : catalogue) {
    if (const emulator::Snapshot* snapshot = SnapshotOf(world, copy).snapshot) {
      owned.push_back(snapshot);
    }
  }
  std::vector<Orphan> orphans;
  for (const emulator::Array& array : world.arrays) {
    for (const emulator::Snapshot& snapshot : array.snapshots) {
      if (std::find(owned.begin(), owned.end(), &snapshot) != owned.end()) continue;
      Orphan orphan{array.system_id, snapshot.source_lun, snapshot.tag, snapshot.exported_lun, {}};
      // An exported snapshot gets a disk only when a non-foreign path of this array shows its LUN.
      // If it was exported but never attached, disk stays empty.
      if (snapshot.exported_lun) {
        auto path = std::find_if(world.paths.begin(), world.paths.end(), [&](const auto& p) {
          return !p.foreign && p.system_id == array.system_id && p.lun_id == *snapshot.exported_lun;
        });
        if (path != world.paths.end()) {
          orphan.disk = emulator::DiskPath(path->disk_number);
        }
      }
      orphans.push_back(orphan);
    }
  }
  return orphans;
}

std::vector<StaleShadowCopy> FindStaleShadowCopies(const emulator::EmulatorState& world,
                                                   const std::vector<vss::ShadowCopy>& catalogue) {
  std::vector<StaleShadowCopy> stale;
  for (const vss::ShadowCopy& copy : catalogue) {
    if (const char* why_not = SnapshotOf(world, copy).why_not) stale.push_back({copy, why_not});
  }
  return stale;
}

void RemoveStaleRecord(const StaleShadowCopy& stale) {
  vss::ChangeCatalogue([&](std::vector<vss::ShadowCopy>& stored) {
    // Every record with the stale copy's id is erased, and the lambda answers whether any was.
    return std::erase_if(stored, [&](const vss::ShadowCopy& copy) {
             return IsEqualGUID(copy.id, stale.copy.id);
           }) > 0;
  });
}

std::uint32_t DeleteOrphan(const Orphan& orphan, std::string& message) {
  RsccHandle list;
  std::uint32_t code = RSCC_discover_ex(0, reinterpret_cast<rscc_list*>(list.put()));
  if (code != RSCC_OK) {
    message = "the arrays cannot be discovered";
    return code;
  }
  std::array<std::uint8_t, RSCC_DESC_SIZE> desc{};
  // Walks the discovered devices until one carries the orphan's system id. Any code other than
  // RSCC_OK, the end of the list included, ends the walk as not found.
  for (;;) {
    // Set again on each pass, because the call takes the length by pointer.
    std::uint32_t length = RSCC_DESC_SIZE;
    code = RSCC_enum_next(list.get(), desc.data(), &length);
    if (code != RSCC_OK) {
      message = "no device of the array is on the host";
      return code;
    }
    std::uint64_t system_id = 0;  // discovery put it there, in host order
    std::memcpy(&system_id, desc.data() + RSCC_DESC_SYSTEM_ID, sizeof system_id);
    if (system_id == orphan.system_id) break;
  }
  RsccHandle link;
  std::array<std::uint8_t, RSCC_SUBSYSTEM_PROP_SIZE> subsystem{};
  // The link is opened on the matching descriptor, which the break left in desc.
  code = RSCC_open_link(desc.data(), subsystem.data(), reinterpret_cast<rscc_link*>(link.put()));
  if (code != RSCC_OK) {
    message = "the array cannot be linked to";
    return code;
  }
  code = RSCC_delete_snapshot(link.get(), orphan.source_lun, orphan.tag);
  // Both handles close on return, the link before the list.
  if (code != RSCC_OK) message = "the array refused the delete";
  return code;
}

}  // namespace vosk::vss_sim
