// The faults tests arm on the stand-in's requestor calls, and the asking the
// calls do. The armed faults are kept in one process-wide list under one
// mutex, each under the address of the object that armed it (the objects
// can be neither copied nor moved); a count of them lets a call that finds
// none armed skip the mutex.
#include "vss/call_faults.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "vss/call_fault_points.h"

namespace vosk::vss {
namespace {

struct ArmedFault {
  const void* owner;
  std::optional<std::size_t> call;  // none: a status for an asynchronous operation
  HRESULT hr;
  int occurrence;
  int seen = 0;  // calls (or operations started) counted so far
  int hits = 0;
};

std::mutex mutex;
std::vector<ArmedFault> armed;  // GUARDED_BY(mutex); in the order armed
std::atomic<int> armed_count{0};

void CheckOccurrence(int occurrence) {
  if (occurrence < 1) {
    throw std::invalid_argument("a fault's occurrence counts from 1, not " +
                                std::to_string(occurrence));
  }
}

void Arm(ArmedFault fault) {
  std::lock_guard guard(mutex);
  armed.push_back(fault);
  ++armed_count;
}

void Disarm(const void* owner) {
  std::lock_guard guard(mutex);
  std::erase_if(armed, [owner](const ArmedFault& fault) { return fault.owner == owner; });
  --armed_count;
}

int HitsOf(const void* owner) {
  std::lock_guard guard(mutex);
  const auto fault = std::find_if(armed.begin(), armed.end(),
                                  [owner](const ArmedFault& f) { return f.owner == owner; });
  return fault->hits;
}

// Counts one call of `call` (none: one operation started) against every
// fault armed on it, and answers the HRESULT of the first whose turn it is.
std::optional<HRESULT> Take(std::optional<std::size_t> call) {
  if (armed_count.load() == 0) return std::nullopt;
  std::lock_guard guard(mutex);
  std::optional<HRESULT> answer;
  for (ArmedFault& fault : armed) {
    if (fault.call != call || ++fault.seen != fault.occurrence || answer) continue;
    ++fault.hits;
    answer = fault.hr;
  }
  return answer;
}

}  // namespace

ScopedCallFault::ScopedCallFault(std::string call, HRESULT hr, int occurrence) {
  const std::optional<std::size_t> index = FindFaultableCall(call);
  if (!index) {
    throw std::invalid_argument("no call of the stand-in VSS service is named \"" + call + "\"");
  }
  CheckOccurrence(occurrence);
  Arm({this, index, hr, occurrence});
}

ScopedCallFault::~ScopedCallFault() { Disarm(this); }

int ScopedCallFault::hits() const { return HitsOf(this); }

ScopedAsyncStatus::ScopedAsyncStatus(HRESULT status, int occurrence) {
  CheckOccurrence(occurrence);
  Arm({this, std::nullopt, status, occurrence});
}

ScopedAsyncStatus::~ScopedAsyncStatus() { Disarm(this); }

int ScopedAsyncStatus::hits() const { return HitsOf(this); }

std::optional<HRESULT> TakeInjectedFault(FaultableCall call) { return Take(call.index()); }

std::optional<HRESULT> InjectedAsyncStatus() { return Take(std::nullopt); }

}  // namespace vosk::vss
