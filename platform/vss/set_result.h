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
