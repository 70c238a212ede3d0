// The provider's durable record of each snapshot it exported and has not
// yet deleted or handed to replication, so that OnLunEmpty in any later
// process (VSS loads and unloads providers as it sees fit) finds the
// snapshot to delete. One registry value per snapshot LUN under
// HKLM\SOFTWARE\<branding>\Snapshots, named "<system id>-<snapshot LUN id>"
// in hexadecimal, REG_BINARY of kDurableSnapshotSize bytes, little-endian:
//
//   offset size
//        0    8  system id of the array
//        8    4  source LUN id
//       12    4  snapshot tag
//       16    4  snapshot LUN id (the LUN that exports the snapshot)
//       20   16  snapshot set id
//       36    8  when it was exported, seconds since 1970-01-01 UTC
//
// Each record is a value of its own, written and removed whole, so two
// processes add and remove records at once without losing one. A value of
// another type or size is never trusted. Thread-safe through the registry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "vosk_platform.h"

namespace vosk::provider {

inline constexpr std::size_t kDurableSnapshotSize = 44;

struct DurableSnapshot {
  std::uint64_t system_id = 0;
  std::uint32_t lun_id = 0;
  std::uint32_t tag = 0;
  std::uint32_t snapshot_lun_id = 0;
  VSS_ID set_id = GUID_NULL;
  std::int64_t exported = 0;
};

// What looking a record up found.
enum class RecordLookup { kFound, kAbsent, kDamaged, kUnreadable };

class SnapshotStore {
 public:
  // `key`: the store's key under HKLM, "SOFTWARE\<branding>\Snapshots".
  explicit SnapshotStore(std::wstring key) : key_(std::move(key)) {}

  // The Win32 error of writing the record; ERROR_SUCCESS when it is stored.
  [[nodiscard]] LONG Add(const DurableSnapshot& snapshot) const;

  // Removes the record of the snapshot LUN; ERROR_SUCCESS also when there
  // was none.
  [[nodiscard]] LONG Remove(std::uint64_t system_id, std::uint32_t snapshot_lun_id) const;

  // The record of the snapshot LUN, in `snapshot` when found.
  [[nodiscard]] RecordLookup Find(std::uint64_t system_id, std::uint32_t snapshot_lun_id,
                                  DurableSnapshot& snapshot) const;

  const std::wstring& key() const { return key_; }

 private:
  std::wstring key_;
};

// "1122334455667788-00000003": a record's value name.
std::wstring DurableSnapshotName(std::uint64_t system_id, std::uint32_t snapshot_lun_id);

}  // namespace vosk::provider
