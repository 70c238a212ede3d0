// The library against the array emulator through the emulated SCSI host,
// as the provider uses it: the state root's emulated array, the process's
// host, and the emulator's command log and faults.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "emulator/array_emulator.h"
#include "emulator/emulated_host.h"
#include "emulator/world_setup.h"
#include "protocol/scsi_standard.h"
#include "provider/array/rscc.h"
#include "testing/scoped_state_root.h"

namespace vosk {
namespace {

using emulator::EmulatorState;
using emulator::Fault;

// The system id of the replicating array. Each descriptor carries this in its first 8 bytes.
constexpr std::uint64_t kVosk = 0x1122334455667788;
constexpr std::uint64_t kPlain = 0x0000000000000042;

class EmulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Change([](EmulatorState& state) {
      // A replication ends, and deletes its snapshot, as soon as it starts.
      emulator::AddArray(state, {kVosk, "Vosk-A", true, {1, 0, 1, 0}});
      emulator::AddVolumeGroup(state, kVosk, 1, 4096);
      emulator::LunDefinition lun;
      lun.system_id = kVosk;
      lun.volume_group = 1;
      lun.size_mib = 8192;
      lun.avail_snaps = 1;
      lun.position = emulator::HostPosition{0, 0, 0, std::nullopt};
      emulator::AddLun(state, lun);  // LUN 1, no snapshot space yet
      // A second host path to LUN 1 makes discovery list that LUN twice, as physicaldrive0 and
      // physicaldrive1.
      emulator::AddLunPath(state, kVosk, 1, {1, 0, 0, std::nullopt});
      // A disk from another vendor: discovery must skip it.
      emulator::AddForeignDisk(state, {0, 0, 1, std::nullopt}, "ATA", "LOCAL DISK");
      // This array's replication flag is false, so its snapshots cannot be handed to replication.
      emulator::AddArray(state, {kPlain, "Plain", false, {}});
      emulator::AddVolumeGroup(state, kPlain, 1, 1024);
      lun.system_id = kPlain;
      // One MiB of snapshot space lets the plain array's LUN take a snapshot without any
      // preparation.
      lun.snap_space = 1 << 20;
      lun.position = emulator::HostPosition{1, 0, 1, std::nullopt};
      emulator::AddLun(state, lun);
      emulator::AddAdapter(state, 3, false);  // after the gap at 2: never scanned
      lun.system_id = kVosk;
      lun.position = emulator::HostPosition{3, 0, 0, std::nullopt};
      // This LUN sits on the unscanned adapter, which is why discovery finds three paths, not
      // four.
      emulator::AddLun(state, lun);
    });
  }

  void TearDown() override {
    // Closes every link opened through Link or pushed by a test, and expects each close to
    // succeed.
    for (rscc_link link : links_) EXPECT_EQ(RSCC_close(link), RSCC_OK);
  }

  void Change(const std::function<void(EmulatorState&)>& change) {
    // Each change is committed, since the transaction callback always returns true.
    emulator::CurrentArrayEmulator().Transact([&](EmulatorState& state) {
      change(state);
      return true;
    });
  }

  void AddFault(Fault fault) {
    Change([&](EmulatorState& state) { state.faults.push_back(fault); });
  }

  std::vector<std::vector<std::uint8_t>> Discover() {
    rscc_list list = nullptr;
    EXPECT_EQ(RSCC_discover_ex(0, &list), RSCC_OK);
    std::vector<std::vector<std::uint8_t>> descs;
    std::vector<std::uint8_t> desc(RSCC_DESC_SIZE);
    // The room is set once, to one full descriptor. Each descriptor holds the system id in bytes
    // 0–7 and a device path from byte 8.
    std::uint32_t room = RSCC_DESC_SIZE;
    while (RSCC_enum_next(list, desc.data(), &room) == RSCC_OK) descs.push_back(desc);
    EXPECT_EQ(RSCC_close(list), RSCC_OK);
    return descs;
  }

  // A link to the array with `system_id`, found by discovery.
  rscc_link Link(std::uint64_t system_id) {
    for (const auto& desc : Discover()) {
      std::uint64_t id;
      std::memcpy(&id, desc.data(), 8);
      if (id != system_id) continue;
      rscc_link link = nullptr;
      EXPECT_EQ(RSCC_open_link(desc.data(), nullptr, &link), RSCC_OK);
      links_.push_back(link);
      return link;
    }
    ADD_FAILURE() << "array not discovered";
    return nullptr;
  }

  ScopedStateRoot root_;
  emulator::ScopedEmulatedScsiHost scsi_host_;
  std::vector<rscc_link> links_;
};

TEST_F(EmulatorTest, DiscoveryListsEveryPathToTheArraysLunsAndNothingElse) {
  const auto descs = Discover();
  ASSERT_EQ(descs.size(), 3u);  // LUN 1 twice, the plain array's LUN; not the foreign disk
  std::uint64_t ids[3];
  for (int i = 0; i < 3; ++i) std::memcpy(&ids[i], descs[i].data(), 8);
  EXPECT_EQ(ids[0], kVosk);
  EXPECT_EQ(ids[1], kVosk);
  EXPECT_EQ(ids[2], kPlain);
  EXPECT_STREQ(reinterpret_cast<const char*>(descs[0].data() + 8), "\\\\.\\physicaldrive0");
  EXPECT_STREQ(reinterpret_cast<const char*>(descs[1].data() + 8), "\\\\.\\physicaldrive1");

  std::uint8_t prop[64];
  rscc_link link = nullptr;
  // Passing a property buffer makes the open return the subsystem's name and flags.
  ASSERT_EQ(RSCC_open_link(descs[0].data(), prop, &link), RSCC_OK);
  links_.push_back(link);
  EXPECT_STREQ(reinterpret_cast<const char*>(prop + RSCC_SUBSYSTEM_PROP_NAME), "Vosk-A");
  std::uint32_t flags;
  std::memcpy(&flags, prop + RSCC_SUBSYSTEM_PROP_FLAGS, 4);
  // The flags equal the replication flag exactly, so no other flag bit is set.
  EXPECT_EQ(flags, RSCC_FLAG_REPLICATION);
}

TEST_F(EmulatorTest, PreparationCommandsSizeSpaceCountSnapshotsAndFlushTheCache) {
  rscc_link link = Link(kVosk);
  std::uint8_t lun_prop[RSCC_LUN_PROP_SIZE];
  std::uint32_t room = sizeof lun_prop;
  // Reads the LUN's volume group from its properties, then reads that group's size, which is 4096
  // MiB.
  ASSERT_EQ(RSCC_get_prop(link, RSCC_PROP_LUN, 1, lun_prop, &room), RSCC_OK);
  EXPECT_EQ(room, RSCC_LUN_PROP_SIZE);
  std::uint32_t group;
  std::memcpy(&group, lun_prop + RSCC_LUN_PROP_VOLUME_GROUP, 4);
  std::uint8_t vg_prop[RSCC_VG_PROP_SIZE];
  room = sizeof vg_prop;
  ASSERT_EQ(RSCC_get_prop(link, RSCC_PROP_VOLUME_GROUP, group, vg_prop, &room), RSCC_OK);
  std::uint32_t vg_size;
  std::memcpy(&vg_size, vg_prop + RSCC_VG_PROP_SIZE_MIB, 4);
  EXPECT_EQ(vg_size, 4096u);

  std::uint64_t space = 99;
  ASSERT_EQ(RSCC_get_snap_space(link, 1, &space), RSCC_OK);
  EXPECT_EQ(space, 0u);
  // The group size shifted by 20 gives bytes: 4096 << 20 is 4294967296. One byte more is refused,
  // because snapshot space cannot exceed the group.
  ASSERT_EQ(RSCC_set_snap_space(link, 1, std::uint64_t{vg_size} << 20), RSCC_OK);
  ASSERT_EQ(RSCC_get_snap_space(link, 1, &space), RSCC_OK);
  EXPECT_EQ(space, 4096ull << 20);
  EXPECT_EQ(RSCC_set_snap_space(link, 1, (4096ull << 20) + 1), RSCC_E_BAD_VALUE);

  std::uint32_t count = 0;
  ASSERT_EQ(RSCC_get_avail_snaps(link, 1, &count), RSCC_OK);
  // Matches the single snapshot slot that SetUp gave LUN 1.
  EXPECT_EQ(count, 1u);

  std::uint32_t task = 0;
  ASSERT_EQ(RSCC_sync_cache(link, 1, &task), RSCC_OK);
  EXPECT_EQ(RSCC_task_done(link, task), 0u);  // the array's task takes one poll
  EXPECT_EQ(RSCC_task_done(link, task), 1u);

  room = sizeof lun_prop;
  // An unknown LUN number is answered with RSCC_E_INVALID.
  EXPECT_EQ(RSCC_get_prop(link, RSCC_PROP_LUN, 77, lun_prop, &room), RSCC_E_INVALID);
}

TEST_F(EmulatorTest, SnapshotIsTakenExportedAttachedAndHandedToReplication) {
  rscc_link link = Link(kVosk);
  std::uint32_t tag = 0, task = 0;
  // With no snapshot space, taking a snapshot fails for lack of resources. After one is taken, the
  // same happens again, because the LUN has only one slot.
  EXPECT_EQ(RSCC_take_snapshot(link, 1, "", &tag, &task), RSCC_E_NO_RESOURCES);  // no space yet
  ASSERT_EQ(RSCC_set_snap_space(link, 1, 1 << 30), RSCC_OK);
  ASSERT_EQ(RSCC_take_snapshot(link, 1, "Dravolin-3B9ACA00", &tag, &task), RSCC_OK);
  EXPECT_EQ(RSCC_take_snapshot(link, 1, "", &tag, &task), RSCC_E_NO_RESOURCES);  // none left

  std::uint32_t snapshot_lun = 0;
  // A snapshot cannot be exported until its task has been polled to completion, which here takes
  // two polls.
  EXPECT_EQ(RSCC_export_snapshot(link, 1, tag, &snapshot_lun), RSCC_E_NOT_READY);  // still running
  EXPECT_EQ(RSCC_task_done(link, task), 0u);
  EXPECT_EQ(RSCC_task_done(link, task), 1u);
  ASSERT_EQ(RSCC_export_snapshot(link, 1, tag, &snapshot_lun), RSCC_OK);
  // An exported snapshot LUN appears in discovery only after its address is attached.
  EXPECT_EQ(Discover().size(), 3u);  // not visible before its address is attached
  ASSERT_EQ(RSCC_attach_address(link, snapshot_lun), RSCC_OK);
  EXPECT_EQ(Discover().size(), 4u);

  std::uint8_t lun_prop[RSCC_LUN_PROP_SIZE];
  std::uint32_t room = sizeof lun_prop;
  ASSERT_EQ(RSCC_get_prop(link, RSCC_PROP_LUN, snapshot_lun, lun_prop, &room), RSCC_OK);
  std::uint64_t wwn;
  std::memcpy(&wwn, lun_prop + RSCC_LUN_PROP_WWN, 8);
  // The WWN reported through the library matches the emulator's record of the snapshot LUN.
  EXPECT_EQ(wwn, emulator::CurrentArrayEmulator().Snapshot().FindArray(kVosk)->FindLun(snapshot_lun)->wwn);

  // The first check reports the replication still running. Once it ends, its snapshot is deleted,
  // so deleting it again is invalid and the snapshot LUN leaves discovery.
  EXPECT_EQ(RSCC_replicate_check(link, 1, tag), RSCC_E_NOT_READY);
  EXPECT_EQ(RSCC_replicate_check(link, 1, tag), RSCC_OK);
  EXPECT_EQ(RSCC_replicate_delete(link, 1, tag), RSCC_OK);
  EXPECT_EQ(RSCC_delete_snapshot(link, 1, tag), RSCC_E_INVALID);  // already gone
  EXPECT_EQ(Discover().size(), 3u);

  rscc_link plain = Link(kPlain);
  ASSERT_EQ(RSCC_take_snapshot(plain, 1, "", &tag, &task), RSCC_OK);
  // The plain array has no replication, so checking one is unsupported and the snapshot is deleted
  // directly.
  EXPECT_EQ(RSCC_replicate_check(plain, 1, tag), RSCC_E_UNSUPPORTED);
  EXPECT_EQ(RSCC_delete_snapshot(plain, 1, tag), RSCC_OK);
}

TEST_F(EmulatorTest, UnitAttentionIsSentAgainUpToItsBound) {
  rscc_link link = Link(kVosk);
  auto& emulator = emulator::CurrentArrayEmulator();
  Fault attention;
  attention.kind = Fault::Kind::kUnitAttention;
  attention.opcode = RSCC_OPCODE_IN;
  attention.sub = RSCC_SUB_GET_AVAIL_SNAPS;
  attention.remaining = 3;
  AddFault(attention);
  emulator.ClearCommandLog();
  std::uint32_t count = 0;
  // The library resends after each unit attention. Three attentions plus the answered command make
  // four logged commands.
  EXPECT_EQ(RSCC_get_avail_snaps(link, 1, &count), RSCC_OK);
  EXPECT_EQ(emulator.CommandLog().size(), 4u);

  attention.remaining = -1;
  AddFault(attention);
  emulator.ClearCommandLog();
  // With remaining set to -1 the attentions never stop here. The library gives up after 16
  // commands and reports RSCC_E_FAILED.
  EXPECT_EQ(RSCC_get_avail_snaps(link, 1, &count), RSCC_E_FAILED);
  EXPECT_EQ(emulator.CommandLog().size(), 16u);
}

TEST_F(EmulatorTest, FaultsReachTheCallerAsLibraryCodes) {
  rscc_link link = Link(kVosk);
  struct Case {
    const char* name;
    Fault::Kind kind;
    std::uint8_t status;
    std::vector<std::uint8_t> sense;
    std::uint32_t host_error;
    std::uint32_t code;
  };
  const Case cases[] = {
      {"not ready", Fault::Kind::kNotReady, 0, {}, 0, RSCC_E_NOT_READY},
      {"busy", Fault::Kind::kStatus, scsi::kScsiStatusBusy, {}, 0, RSCC_E_FAILED},
      {"task aborted", Fault::Kind::kStatus, scsi::kScsiStatusTaskAborted, {}, 0, RSCC_E_ABORTED},
      {"host failure", Fault::Kind::kHostError, 0, {}, 1117, 1117},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fault fault;
    fault.kind = c.kind;
    fault.opcode = RSCC_OPCODE_OUT;
    // Each fault hits only the next command, so each case's set_snap_space alone sees it.
    fault.remaining = 1;
    fault.status = c.status;
    fault.sense = c.sense;
    fault.host_error = c.host_error;
    AddFault(fault);
    // Busy becomes RSCC_E_FAILED and task aborted becomes RSCC_E_ABORTED. A host error number
    // comes back unchanged as the result.
    EXPECT_EQ(RSCC_set_snap_space(link, 1, 1 << 20), c.code);
  }

  Fault seven_bytes;
  seven_bytes.kind = Fault::Kind::kReplyLength;
  seven_bytes.opcode = RSCC_OPCODE_IN;
  seven_bytes.sub = RSCC_SUB_GET_SYSTEM_ID;
  seven_bytes.length = 7;
  AddFault(seven_bytes);
  // The system-id reply is cut to 7 bytes, so no path passes discovery's length check.
  EXPECT_TRUE(Discover().empty());  // no device answers with 8 bytes
}

TEST_F(EmulatorTest, DiscoveryStopsAt113Entries) {
  Change([](EmulatorState& state) {
    for (int i = 0; i < 112; ++i) {
      emulator::LunDefinition lun;
      lun.system_id = kVosk;
      lun.volume_group = 1;
      lun.position = emulator::HostPosition{0, 1, 0, std::nullopt};
      emulator::AddLun(state, lun);
    }
  });
  // The 3 paths from SetUp plus 112 more would make 115, but discovery returns only 113.
  EXPECT_EQ(Discover().size(), 113u);
}

TEST_F(EmulatorTest, ConcurrentSnapshotsOnTwoLinksNeverShareASequenceNumber) {
  Change([](EmulatorState& state) {
    // Gives every LUN of the array space and 1000 slots, so that 40 snapshots per thread cannot
    // run out.
    for (auto& lun : state.FindArray(kVosk)->luns) {
      lun.snap_space = 1 << 20;
      lun.avail_snaps = 1000;
    }
  });
  rscc_link first = Link(kVosk);
  rscc_link second = Link(kVosk);
  // Each thread takes 40 snapshots on its own link and LUN, counting failures in its own variable
  // so the threads share no counter.
  auto take = [](rscc_link link, std::uint32_t lun, int& failures) {
    for (int i = 0; i < 40; ++i) {
      std::uint32_t tag = 0, task = 0;
      if (RSCC_take_snapshot(link, lun, "", &tag, &task) != RSCC_OK) ++failures;
    }
  };
  int failures_first = 0, failures_second = 0;
  std::thread a(take, first, 1, std::ref(failures_first));
  std::thread b(take, second, 2, std::ref(failures_second));
  a.join();
  b.join();
  EXPECT_EQ(failures_first + failures_second, 0);
  std::size_t snapshots = 0;
  emulator::CurrentArrayEmulator().Read(
      [&](const EmulatorState& state) { snapshots = state.FindArray(kVosk)->snapshots.size(); });
  // Two threads of 40 with no failures must leave 80 snapshots recorded on the array.
  EXPECT_EQ(snapshots, 80u);
}

}  // namespace
}  // namespace vosk
