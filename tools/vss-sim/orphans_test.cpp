// Orphaned snapshots on the emulated array: found when no shadow copy
// presents them, left alone when one does, and deleted through the
// control library; shadow copies whose snapshot is gone, and the removal
// of their records.
#include "tools/vss-sim/orphans.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "emulator/array_emulator.h"
#include "emulator/emulated_host.h"
#include "emulator/world_setup.h"
#include "provider/array/rscc.h"
#include "testing/scoped_state_root.h"
#include "vss/catalogue.h"

namespace vosk::vss_sim {
namespace {

constexpr std::uint64_t kArray = 0x0102030405060708;

class OrphansTest : public ::testing::Test {
 protected:
  void SetUp() override {
    emulator::CurrentArrayEmulator().Transact([this](emulator::EmulatorState& state) {
      emulator::AddArray(state, {kArray, "Vosk-O", false, {}});
      emulator::AddVolumeGroup(state, kArray, 1, 4096);
      emulator::LunDefinition lun;
      lun.system_id = kArray;
      lun.volume_group = 1;
      lun.position = emulator::HostPosition{0, 0, 0, std::nullopt};
      lun_ = emulator::AddLun(state, lun);
      state.FindArray(kArray)->luns[0].snap_space = 1 << 20;
      return true;
    });
  }

  // A second LUN, seen by the host after the first; returns its id.
  std::uint32_t AddSecondLun() {
    std::uint32_t id = 0;
    emulator::CurrentArrayEmulator().Transact([&](emulator::EmulatorState& state) {
      emulator::LunDefinition lun;
      lun.system_id = kArray;
      lun.volume_group = 1;
      lun.snap_space = 1 << 20;
      lun.position = emulator::HostPosition{0, 0, 0, std::nullopt};
      id = emulator::AddLun(state, lun);
      return true;
    });
    return id;
  }

  // A snapshot of `source` taken, and exported and attached when `shown`,
  // as a provider killed before its set was recorded leaves it.
  void LeaveSnapshot(std::uint32_t source, bool shown) {
    rscc_list list = nullptr;
    ASSERT_EQ(RSCC_discover_ex(0, &list), RSCC_OK);
    std::array<std::uint8_t, RSCC_DESC_SIZE> desc{};
    std::uint32_t length = RSCC_DESC_SIZE;
    ASSERT_EQ(RSCC_enum_next(list, desc.data(), &length), RSCC_OK);
    std::array<std::uint8_t, RSCC_SUBSYSTEM_PROP_SIZE> subsystem{};
    rscc_link link = nullptr;
    ASSERT_EQ(RSCC_open_link(desc.data(), subsystem.data(), &link), RSCC_OK);
    std::uint32_t tag = 0, task = 0, snapshot_lun = 0;
    EXPECT_EQ(RSCC_take_snapshot(link, source, nullptr, &tag, &task), RSCC_OK);
    if (shown) {
      EXPECT_EQ(RSCC_export_snapshot(link, source, tag, &snapshot_lun), RSCC_OK);
      EXPECT_EQ(RSCC_attach_address(link, snapshot_lun), RSCC_OK);
    }
    EXPECT_EQ(RSCC_close(link), RSCC_OK);
    EXPECT_EQ(RSCC_close(list), RSCC_OK);
  }

  emulator::EmulatorState World() { return emulator::CurrentArrayEmulator().Snapshot(); }

  ScopedStateRoot root_;
  emulator::ScopedEmulatedScsiHost host_;
  std::uint32_t lun_ = 0;
};

TEST_F(OrphansTest, SnapshotsNoShadowCopyPresentsAreOrphans) {
  LeaveSnapshot(lun_, false);
  LeaveSnapshot(lun_, true);
  std::vector<Orphan> orphans = FindOrphans(World(), {});
  ASSERT_EQ(orphans.size(), 2u);
  EXPECT_EQ(orphans[0].system_id, kArray);
  EXPECT_EQ(orphans[0].source_lun, lun_);
  EXPECT_FALSE(orphans[0].snapshot_lun.has_value());
  EXPECT_TRUE(orphans[0].disk.empty());
  ASSERT_TRUE(orphans[1].snapshot_lun.has_value());
  EXPECT_EQ(orphans[1].disk, "\\\\.\\physicaldrive1");

  vss::ShadowCopy owner;
  owner.snapshot_disk = orphans[1].disk;
  orphans = FindOrphans(World(), {owner});
  ASSERT_EQ(orphans.size(), 1u);
  EXPECT_FALSE(orphans[0].snapshot_lun.has_value());
}

TEST_F(OrphansTest, DeletingAnOrphanRemovesItAndItsDisk) {
  LeaveSnapshot(lun_, true);
  std::vector<Orphan> orphans = FindOrphans(World(), {});
  ASSERT_EQ(orphans.size(), 1u);
  std::string message;
  ASSERT_EQ(DeleteOrphan(orphans[0], message), RSCC_OK) << message;
  EXPECT_TRUE(FindOrphans(World(), {}).empty());
  EXPECT_EQ(World().paths.size(), 1u);  // the source LUN's own

  orphans[0].system_id = 0x99;  // an array the host does not show
  EXPECT_NE(DeleteOrphan(orphans[0], message), RSCC_OK);
  EXPECT_EQ(message, "no device of the array is on the host");
}

vss::ShadowCopy CopyOf(std::uint32_t number, const char* original, const char* snapshot_disk) {
  vss::ShadowCopy copy{};
  copy.id.Data1 = number;
  copy.original = original;
  copy.snapshot_disk = snapshot_disk;
  return copy;
}

TEST_F(OrphansTest, AShadowCopyWhoseDiskPresentsNotItsSnapshotIsStaleAndOwnsNothing) {
  const std::uint32_t other = AddSecondLun();  // \\.\physicaldrive1
  LeaveSnapshot(lun_, true);                   // on \\.\physicaldrive2
  LeaveSnapshot(other, true);                  // on \\.\physicaldrive3
  struct Row {
    const char* original;
    const char* snapshot_disk;
    std::string why;  // empty: the shadow copy's snapshot is there
  };
  const Row rows[] = {
      {"\\\\.\\physicaldrive0", "\\\\.\\physicaldrive2", ""},
      {"\\\\.\\physicaldrive0", "\\\\.\\physicaldrive7", "the host no longer shows that disk"},
      {"\\\\.\\physicaldrive0", "\\\\.\\physicaldrive1", "that disk presents no snapshot"},
      {"\\\\.\\physicaldrive0", "\\\\.\\physicaldrive3",
       "that disk presents a snapshot of another disk"},
      // An original the host no longer shows tells nothing.
      {"\\\\.\\physicaldrive9", "\\\\.\\physicaldrive3", ""},
  };
  std::vector<vss::ShadowCopy> catalogue;
  for (std::uint32_t i = 0; i < std::size(rows); ++i) {
    catalogue.push_back(CopyOf(i, rows[i].original, rows[i].snapshot_disk));
  }
  std::vector<std::string> whys(std::size(rows));
  for (const StaleShadowCopy& stale : FindStaleShadowCopies(World(), catalogue)) {
    whys.at(stale.copy.id.Data1) = stale.why;
  }
  for (std::uint32_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(std::string(rows[i].original) + " on " + rows[i].snapshot_disk);
    EXPECT_EQ(whys[i], rows[i].why);
  }
  EXPECT_TRUE(FindOrphans(World(), catalogue).empty());

  // Without the last row, the snapshot on \\.\physicaldrive3 is named
  // only by a shadow copy whose snapshot it is not.
  catalogue.pop_back();
  const std::vector<Orphan> orphans = FindOrphans(World(), catalogue);
  ASSERT_EQ(orphans.size(), 1u);
  EXPECT_EQ(orphans[0].source_lun, other);
}

TEST_F(OrphansTest, ARecordLeftByADeletionCutShortIsStaleAndItsRemovalKeepsTheOthers) {
  LeaveSnapshot(lun_, true);
  LeaveSnapshot(lun_, true);
  const std::vector<Orphan> snapshots = FindOrphans(World(), {});
  ASSERT_EQ(snapshots.size(), 2u);
  const vss::ShadowCopy kept = CopyOf(1, "\\\\.\\physicaldrive0", snapshots[0].disk.c_str());
  const vss::ShadowCopy left = CopyOf(2, "\\\\.\\physicaldrive0", snapshots[1].disk.c_str());
  vss::ChangeCatalogue([&](std::vector<vss::ShadowCopy>& stored) {
    stored = {kept, left};
    return true;
  });
  EXPECT_TRUE(FindStaleShadowCopies(World(), *vss::ReadCatalogue()).empty());

  // The array's part of the deletion of `left`, and no more.
  std::string message;
  ASSERT_EQ(DeleteOrphan(snapshots[1], message), RSCC_OK) << message;
  const std::vector<StaleShadowCopy> stale = FindStaleShadowCopies(World(), *vss::ReadCatalogue());
  ASSERT_EQ(stale.size(), 1u);
  EXPECT_EQ(stale[0].copy.id.Data1, 2u);
  EXPECT_EQ(stale[0].why, "the host no longer shows that disk");

  RemoveStaleRecord(stale[0]);
  const std::vector<vss::ShadowCopy> catalogue = *vss::ReadCatalogue();
  ASSERT_EQ(catalogue.size(), 1u);
  EXPECT_EQ(catalogue[0].id.Data1, 1u);
  EXPECT_TRUE(FindOrphans(World(), catalogue).empty());
}

}  // namespace
}  // namespace vosk::vss_sim
