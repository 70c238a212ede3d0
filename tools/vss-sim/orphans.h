// Orphaned snapshots: snapshots on the emulated array that no shadow copy
// of the stand-in service's catalogue owns, and their reclamation through
// the array control library; and the other way round, shadow copies of the
// catalogue whose snapshot is gone, whose records are removed.
//
// The vendor command set has no command that lists an array's snapshots,
// names the snapshot behind a snapshot LUN, or tells a snapshot LUN from
// any other LUN: only the provider's records (of its current set, and the
// durable ones of the snapshots it exported) know the source LUN and tag a
// delete needs, and a snapshot left by a killed process or a failed set
// may be in none of them. So orphans are found in the emulated array's own
// list, which holds what a real array would show its own management tools.
// REQUIRES: no shadow copy set being made or deleted meanwhile (the caller
// holds the service's set and deletion locks); one thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "emulator/array_model.h"
#include "vss/catalogue.h"

namespace vosk::vss_sim {

struct Orphan {
  std::uint64_t system_id = 0;
  std::uint32_t source_lun = 0;
  std::uint32_t tag = 0;
  std::optional<std::uint32_t> snapshot_lun;  // when exported
  std::string disk;                           // the host's disk for it, when it shows one
};

// A shadow copy whose snapshot disk the host no longer shows, or shows
// presenting no snapshot of the disk the shadow copy was made of (the host
// gives a gone disk's number to the next disk that arrives). A deletion
// killed after the array deleted the snapshot, and before the record went,
// leaves one.
struct StaleShadowCopy {
  vss::ShadowCopy copy;
  std::string why;  // what became of its snapshot disk
};

// The snapshots of `world` that no shadow copy of `catalogue` presents; a
// stale one presents none, whatever its disk shows now.
std::vector<Orphan> FindOrphans(const emulator::EmulatorState& world,
                                const std::vector<vss::ShadowCopy>& catalogue);

// The shadow copies of `catalogue` whose snapshot `world` no longer holds.
std::vector<StaleShadowCopy> FindStaleShadowCopies(const emulator::EmulatorState& world,
                                                   const std::vector<vss::ShadowCopy>& catalogue);

// Removes the catalogue record of `stale`. Throws vss::CatalogueError.
void RemoveStaleRecord(const StaleShadowCopy& stale);

// Deletes `orphan` with RSCC_delete_snapshot over a link to its array.
// Answers the library code, and what failed in `message`.
[[nodiscard]] std::uint32_t DeleteOrphan(const Orphan& orphan, std::string& message);

}  // namespace vosk::vss_sim
