// IVssEnumObject over a list of shadow copy or provider records. Next hands
// out copies whose texts the caller owns (task memory, freed with
// VssFreeSnapshotProperties or CoTaskMemFree), as on Windows. Its methods
// answer a fault a test armed on them (call_faults.h). Thread-safe.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "vosk_platform.h"

namespace vosk::vss {

// A record as the enumerator keeps it: texts as values.
struct SnapshotRecord {
  VSS_ID id{};
  VSS_ID set_id{};
  LONG set_count = 0;
  std::wstring device_object;
  std::wstring original_volume;
  std::wstring originating_machine;
  std::wstring service_machine;
  std::wstring exposed_name;
  std::wstring exposed_path;
  VSS_ID provider_id{};
  LONG attributes = 0;
  VSS_TIMESTAMP created = 0;
  VSS_SNAPSHOT_STATE state = VSS_SS_CREATED;
};

// The shadow copies an enumerator lists, each record made when it is
// fetched: a query of many shadow copies keeps no second copy of them all.
// Immutable, so the enumerator's clones share it; At may throw
// std::bad_alloc.
class SnapshotRecords {
 public:
  virtual ~SnapshotRecords() = default;
  virtual std::size_t size() const = 0;
  virtual SnapshotRecord At(std::size_t index) const = 0;
};

struct ProviderRecord {
  VSS_ID id{};
  std::wstring name;
  VSS_PROVIDER_TYPE type = VSS_PROV_HARDWARE;
  std::wstring version;
  VSS_ID version_id{};
  CLSID class_id{};
};

// A copy of `text` in task memory, or nullptr when there is no room.
VSS_PWSZ TaskText(const std::wstring& text);

// Fills `prop` with copies of the record's texts in task memory;
// E_OUTOFMEMORY (and nothing held) when there is no room.
[[nodiscard]] HRESULT CopySnapshotRecord(const SnapshotRecord& record, VSS_SNAPSHOT_PROP& prop);

// The registered providers as records.
[[nodiscard]] HRESULT ListProviderRecords(std::vector<ProviderRecord>& records);

// A new enumerator with one reference. Throws std::bad_alloc, for the COM
// method that asked for it to answer.
[[nodiscard]] HRESULT MakeSnapshotEnumerator(std::shared_ptr<const SnapshotRecords> records,
                                             IVssEnumObject** enumerator);
[[nodiscard]] HRESULT MakeProviderEnumerator(std::vector<ProviderRecord> records,
                                             IVssEnumObject** enumerator);

}  // namespace vosk::vss
