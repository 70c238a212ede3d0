// Orphaned snapshots on the emulated array: found when no shadow copy
// presents them, left alone when one does, and deleted through the
// control library.
#include "tools/vss-sim/orphans.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "emulator/array_emulator.h"
#include "emulator/emulated_host.h"
#include "emulator/world_setup.h"
#include "provider/array/rscc.h"
#include "testing/scoped_state_root.h"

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

  // A snapshot taken, and exported and attached when `shown`, as a
  // provider killed before its set was recorded leaves it.
  void LeaveSnapshot(bool shown) {
    rscc_list list = nullptr;
    ASSERT_EQ(RSCC_discover_ex(0, &list), RSCC_OK);
    std::array<std::uint8_t, RSCC_DESC_SIZE> desc{};
    std::uint32_t length = RSCC_DESC_SIZE;
    ASSERT_EQ(RSCC_enum_next(list, desc.data(), &length), RSCC_OK);
    std::array<std::uint8_t, RSCC_SUBSYSTEM_PROP_SIZE> subsystem{};
    rscc_link link = nullptr;
    ASSERT_EQ(RSCC_open_link(desc.data(), subsystem.data(), &link), RSCC_OK);
    std::uint32_t tag = 0, task = 0, snapshot_lun = 0;
    EXPECT_EQ(RSCC_take_snapshot(link, lun_, nullptr, &tag, &task), RSCC_OK);
    if (shown) {
      EXPECT_EQ(RSCC_export_snapshot(link, lun_, tag, &snapshot_lun), RSCC_OK);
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
  LeaveSnapshot(false);
  LeaveSnapshot(true);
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
  LeaveSnapshot(true);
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

}  // namespace
}  // namespace vosk::vss_sim
