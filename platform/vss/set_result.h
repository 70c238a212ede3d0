// What the making of one shadow copy set came to, for the service's callers.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "vosk_platform.h"
#include "vss/catalogue.h"

namespace vosk::vss {

struct PhaseTiming {
  std::string phase;
  double milliseconds = 0;
};

// Told the name of each phase of a set as it ends, on the set's thread:
// how a benchmark counts what each phase cost beyond its time.
using PhaseObserver = std::function<void(const std::string& phase)>;

// The ids a requestor gave the set and its shadow copies before it was
// made (one per disk, in order); none: the service makes them.
struct SetIds {
  VSS_ID set_id{};
  std::vector<VSS_ID> snapshot_ids;
};

// What a requestor's set brings besides its disks and context.
struct SetRequest {
  std::vector<std::string> disk_paths;
  SetIds ids;
  // The provider AddToSnapshotSet chose for each disk, in order, so that
  // none is asked AreLunsSupported again; empty: the service asks.
  std::vector<VSS_ID> providers;
  // The writers' part, where they take part: `freeze` runs just before
  // PreCommitSnapshots and `thaw` right after PostCommitSnapshots. A failure
  // of either fails the set with that code.
  std::function<HRESULT()> freeze;
  std::function<HRESULT()> thaw;
};

struct SetResult {
  // S_OK for a whole set; VSS_S_SOME_SNAPSHOTS_NOT_IMPORTED for one that
  // kept only some of its shadow copies (complete() is false); a failure
  // code for a set that made nothing.
  HRESULT result = S_OK;
  std::string failed_call;  // the call that failed the set, when it failed
  std::string message;      // what went wrong, for people
  VSS_ID set_id{};
  std::vector<ShadowCopy> shadow_copies;
  std::vector<PhaseTiming> timings;
  double hold_writes_milliseconds = 0;

  bool complete() const { return result == S_OK; }
};

}  // namespace vosk::vss
