// The durable records of exported snapshots: what is stored reads back, a
// value of another type or size is not trusted, and processes that add and
// remove records at once lose none of each other's.
#include "provider/snapshot/snapshot_store.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/processes.h"
#include "testing/scoped_state_root.h"
#include "unique_hkey.h"

namespace vosk::provider {
namespace {

constexpr wchar_t kKey[] = L"SOFTWARE\\TestBrand\\Snapshots";
constexpr std::uint64_t kSystem = 0x1122334455667788;

// Every field is derived from the snapshot LUN, so the records of two LUNs differ in each field.
// LUN 7 gets tag 70, set Data1 0xABCD0007 and export time 1766000007.
DurableSnapshot Snapshot(std::uint32_t snapshot_lun) {
  return {kSystem,
          1,
          snapshot_lun * 10,
          snapshot_lun,
          {0xABCD0000u + snapshot_lun, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}},
          1766000000 + snapshot_lun};
}

TEST(SnapshotStore, ARecordReadsBackAndGoes) {
  ScopedStateRoot root;
  const SnapshotStore store(kKey);
  DurableSnapshot found;
  EXPECT_EQ(store.Find(kSystem, 7, found), RecordLookup::kAbsent);  // no key yet
  // Removing a record before any exists still reports success.
  EXPECT_EQ(store.Remove(kSystem, 7), ERROR_SUCCESS);
  ASSERT_EQ(store.Add(Snapshot(7)), ERROR_SUCCESS);
  ASSERT_EQ(store.Find(kSystem, 7, found), RecordLookup::kFound);
  const DurableSnapshot stored = Snapshot(7);
  EXPECT_EQ(
      std::tie(found.system_id, found.lun_id, found.tag, found.snapshot_lun_id, found.exported),
      std::tie(stored.system_id, stored.lun_id, stored.tag, stored.snapshot_lun_id,
               stored.exported));
  EXPECT_TRUE(IsEqualGUID(found.set_id, stored.set_id));
  // Another LUN's name under an existing key is absent, not damaged.
  EXPECT_EQ(store.Find(kSystem, 8, found), RecordLookup::kAbsent);
  ASSERT_EQ(store.Remove(kSystem, 7), ERROR_SUCCESS);
  EXPECT_EQ(store.Find(kSystem, 7, found), RecordLookup::kAbsent);
}

TEST(SnapshotStore, AValueOfAnotherTypeSizeOrSnapshotIsNotTrusted) {
  ScopedStateRoot root;
  const SnapshotStore store(kKey);
  ASSERT_EQ(store.Add(Snapshot(9)), ERROR_SUCCESS);
  UniqueHkey key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_SET_VALUE, key.out()), ERROR_SUCCESS);
  // Zero bytes throughout. The 44-byte row reads back as system 0 and snapshot LUN 0, so Find
  // rejects it as a record of another snapshot LUN.
  std::uint8_t bytes[kDurableSnapshotSize + 1] = {};
  const struct {
    const char* row;
    DWORD type;
    DWORD size;
  } rows[] = {
      {"a text", REG_SZ, 4},
      {"too short", REG_BINARY, kDurableSnapshotSize - 1},
      {"too long", REG_BINARY, kDurableSnapshotSize + 1},
      {"another snapshot LUN's record", REG_BINARY, kDurableSnapshotSize},
  };
  // Each row overwrites the sound record that Add wrote for LUN 9 with its own type and size.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    ASSERT_EQ(RegSetValueExW(key.get(), DurableSnapshotName(kSystem, 9).c_str(), 0, r.type, bytes,
                             r.size),
              ERROR_SUCCESS);
    DurableSnapshot found;
    // Each row is damaged: REG_SZ fails the type check, 43 and 45 bytes fail the size check, and
    // 44 zero bytes fail the identity check.
    EXPECT_EQ(store.Find(kSystem, 9, found), RecordLookup::kDamaged);
  }
}

TEST(SnapshotStore, ProcessesAddingAndRemovingAtOnceLoseNoRecord) {
  ScopedStateRoot root;
  constexpr std::uint32_t kProcesses = 4;
  constexpr std::uint32_t kEach = 40;
  // Each process handles LUNs from process * 1000 to process * 1000 + 39, so no two processes
  // share a value name. Only their concurrent writes to the one key are put to the test.
  ASSERT_TRUE(RunInProcesses(static_cast<int>(kProcesses), [](int index) {
    // Each adds its own records and removes every other one again.
    const auto process = static_cast<std::uint32_t>(index);
    const SnapshotStore store(kKey);
    bool all = true;
    for (std::uint32_t i = 0; i < kEach; ++i) {
      // For example, process 2 at step 5 uses LUN 2005.
      const std::uint32_t lun = process * 1000 + i;
      all = all && store.Add(Snapshot(lun)) == ERROR_SUCCESS;
      // An odd step removes the record it just added, so exactly the 20 even LUNs of each
      // process's 40 should remain.
      if (i % 2 == 1) all = all && store.Remove(kSystem, lun) == ERROR_SUCCESS;
    }
    // Once one call fails, && skips the remaining Adds and Removes, and the process reports false.
    return all;
  }));
  // Checked from this process after all four have ended, through a new store on the same key.
  const SnapshotStore store(kKey);
  for (std::uint32_t process = 0; process < kProcesses; ++process) {
    for (std::uint32_t i = 0; i < kEach; ++i) {
      SCOPED_TRACE(process * 1000 + i);
      DurableSnapshot found;
      // A record from an even step must still be found, and one from an odd step must be absent.
      EXPECT_EQ(store.Find(kSystem, process * 1000 + i, found),
                i % 2 == 0 ? RecordLookup::kFound : RecordLookup::kAbsent);
    }
  }
}

}  // namespace
}  // namespace vosk::provider
