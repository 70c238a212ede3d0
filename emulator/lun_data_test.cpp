// The data on the emulated disks, driven through the emulated SCSI host over
// a file store on a fresh state root: where each disk's data lives, the
// point in time a snapshot holds, the removal of a snapshot's data by each
// way it can end, the copy in the command log, and what a failed or killed
// copy leaves.
#include "emulator/lun_data.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

#include "base/byte_order.h"
#include "emulator/emulated_host.h"
#include "emulator/world_setup.h"
#include "protocol/rscc_wire.h"
#include "testing/scoped_state_root.h"

namespace vosk::emulator {
namespace {

namespace fs = std::filesystem;
using scsi::DataDirection;
using scsi::PassThroughResult;

// Hex16 turns this into the directory prefix, so the LUN SetUp adds lives in "1122334455667788-1".
constexpr std::uint64_t kSystemId = 0x1122334455667788;
constexpr std::uint32_t kLun = 1;
// The device name of disk 0, the LUN SetUp adds; every command in these tests goes to it.
const std::string kLunDisk = DiskPath(0);

void WriteFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds a 16-byte CDB: opcode and sub in bytes 0 and 1, then p1, p2 and length big-endian in
// bytes 2-5, 6-9 and 10-13; length 68 lands as 68 in byte 13.
std::vector<std::uint8_t> Vendor(std::uint8_t op, std::uint8_t sub, std::uint32_t p1,
                                 std::uint32_t p2, std::uint32_t length) {
  std::vector<std::uint8_t> cdb(16, 0);
  cdb[0] = op;
  cdb[1] = sub;
  WriteBe32(&cdb[2], p1);
  WriteBe32(&cdb[6], p2);
  WriteBe32(&cdb[10], length);
  return cdb;
}

class LunDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One transaction builds the whole setup, so the store writes the state once, and the LUN and
    // the foreign disk have their data directories before any test runs.
    emulator_.Transact([](EmulatorState& state) {
      AddArray(state, {kSystemId, "Vosk-A", true, {}});
      AddVolumeGroup(state, kSystemId, 1, 1024);
      LunDefinition lun;
      lun.system_id = kSystemId;
      lun.volume_group = 1;
      lun.snap_space = 1 << 20;
      lun.position = HostPosition{0, 0, 0, 0};
      AddLun(state, lun);                                        // disk 0
      AddForeignDisk(state, {0, 0, 1, 0}, "ATA", "LOCAL DISK");  // disk 1
      return true;
    });
  }

  fs::path LunData() const { return LunDataDirectory(root_.path(), kSystemId, kLun); }
  fs::path SnapshotData(std::uint32_t tag) const {
    return SnapshotDataDirectory(root_.path(), kSystemId, kLun, tag);
  }

  // Every command must end with SCSI status 0; the returned host error is expected to be 0
  // everywhere except in the failed-copy test.
  std::uint32_t Send(const std::vector<std::uint8_t>& cdb, DataDirection direction,
                     std::vector<std::uint8_t>& data) {
    PassThroughResult result;
    const std::uint32_t error = host_.PassThrough(kLunDisk, {}, {cdb, direction, data}, result);
    EXPECT_EQ(result.scsi_status, 0);
    return error;
  }

  // Takes a snapshot of the LUN in its two steps; returns its tag.
  std::uint32_t Take() {
    // Byte 0 of the request carries the LUN id; the first four bytes of the reply, little-endian,
    // hold the new snapshot's tag.
    std::vector<std::uint8_t> request(68, 0);
    request[0] = kLun;
    std::vector<std::uint8_t> reply(8);
    EXPECT_EQ(Send(Vendor(RSCC_OPCODE_OUT, RSCC_SUB_TAKE_REQUEST, 1, 3, 68), DataDirection::kOut,
                   request),
              0u);
    EXPECT_EQ(Send(Vendor(RSCC_OPCODE_IN, RSCC_SUB_TAKE_REPLY, 1, 3, 8), DataDirection::kIn, reply),
              0u);
    return ReadLe32(reply.data());
  }

  // Sends a command with no data, the tag in p1 and the LUN in p2.
  void Command(std::uint8_t op, std::uint8_t sub, std::uint32_t tag) {
    std::vector<std::uint8_t> none;
    EXPECT_EQ(Send(Vendor(op, sub, tag, kLun, 0), DataDirection::kOut, none), 0u);
  }

  void SetReplicationTime(std::uint32_t ms) {
    emulator_.Transact([&](EmulatorState& state) {
      state.FindArray(kSystemId)->timing.replication_ms = ms;
      return true;
    });
  }

  // Exports and attaches the snapshot; returns the disk the host sees it as.
  HostPath ExportAndAttach(std::uint32_t tag) {
    // The export reply's first four bytes, little-endian, name the LUN that exports the snapshot;
    // once attached it is found below among the non-foreign paths by that LUN id.
    std::vector<std::uint8_t> exported(4);
    EXPECT_EQ(
        Send(Vendor(RSCC_OPCODE_IN, RSCC_SUB_EXPORT, tag, kLun, 4), DataDirection::kIn, exported),
        0u);
    const std::uint32_t lun = ReadLe32(exported.data());
    std::vector<std::uint8_t> none;
    EXPECT_EQ(Send(Vendor(RSCC_OPCODE_ACT, RSCC_SUB_ATTACH_ADDRESS, lun, 0, 0), DataDirection::kOut,
                   none),
              0u);
    const EmulatorState state = emulator_.Snapshot();
    for (const HostPath& path : state.paths) {
      if (!path.foreign && path.lun_id == lun) return path;
    }
    // Returns an empty path after recording the failure, so the calling test still runs its own
    // checks.
    ADD_FAILURE() << "snapshot LUN " << lun << " is not attached";
    return {};
  }

  // Declared before emulator_ and host_, which are built from the members above them in
  // declaration order: the file store lives in this fresh root and now_ms_ is the clock the
  // emulator reads.
  ScopedStateRoot root_;
  std::int64_t now_ms_ = 1'000'000;
  // The wait function does nothing with its arguments, so time moves only when a test changes
  // now_ms_.
  ArrayEmulator emulator_{MakeFileStore(root_.path()), [this] { return now_ms_; },
                          [](std::chrono::steady_clock::time_point, std::chrono::milliseconds) {}};
  EmulatedScsiHost host_{emulator_};
};

TEST_F(LunDataTest, EachDiskHasItsDirectoryFromItsCreation) {
  const fs::path data = root_.path() / "lun-data";
  EXPECT_TRUE(fs::is_directory(data / "1122334455667788-1"));
  EXPECT_TRUE(fs::is_directory(data / "disk-5000C50000000001"));

  const EmulatorState state = emulator_.Snapshot();
  const HostPath lun = *state.FindPathByDisk(0);
  const HostPath foreign = *state.FindPathByDisk(1);
  // Removing the foreign disk's directory shows that DiskDataDirectory makes it again.
  fs::remove(data / "disk-5000C50000000001");
  EXPECT_EQ(DiskDataDirectory(root_.path(), state, lun), data / "1122334455667788-1");
  EXPECT_EQ(DiskDataDirectory(root_.path(), state, foreign), data / "disk-5000C50000000001");
  EXPECT_TRUE(fs::is_directory(data / "disk-5000C50000000001"));  // made again

  // LUN 9 is not in the array, so DiskDataDirectory throws instead of making a directory.
  HostPath missing = lun;
  missing.lun_id = 9;
  EXPECT_THROW(DiskDataDirectory(root_.path(), state, missing), std::invalid_argument);
}

TEST_F(LunDataTest, SnapshotHoldsTheDataOfTheMomentItWasTaken) {
  WriteFile(LunData() / "report.txt", "before");
  WriteFile(LunData() / "a/b/c/deep.txt", "deep");
  // A relative link, to check that the copy keeps it as a link with the same target rather than
  // copying the file it names.
  fs::create_symlink("report.txt", LunData() / "latest");
  const std::uint32_t tag = Take();
  WriteFile(LunData() / "report.txt", "after");
  WriteFile(LunData() / "new.txt", "new");

  const HostPath disk = ExportAndAttach(tag);
  const fs::path shown = DiskDataDirectory(root_.path(), emulator_.Snapshot(), disk);
  EXPECT_EQ(shown, SnapshotData(tag));
  EXPECT_EQ(ReadFile(shown / "report.txt"), "before");
  EXPECT_EQ(ReadFile(shown / "a/b/c/deep.txt"), "deep");
  EXPECT_FALSE(fs::exists(shown / "new.txt"));
  ASSERT_TRUE(fs::is_symlink(shown / "latest"));
  EXPECT_EQ(fs::read_symlink(shown / "latest"), "report.txt");

  // Writing through the snapshot leaves the LUN's own file as it was: the copy is independent of
  // the LUN it came from.
  WriteFile(shown / "report.txt", "written to the snapshot");
  EXPECT_EQ(ReadFile(LunData() / "report.txt"), "after");
}

TEST_F(LunDataTest, EveryEndOfASnapshotRemovesItsData) {
  struct Case {
    const char* name;
    std::function<void(std::uint32_t tag)> end;
  };
  // Each case ends a snapshot in a different way; all must remove both the snapshot's record and
  // its directory while the LUN's data stays.
  const Case cases[] = {
      {"deleted", [&](std::uint32_t tag) { Command(0x9B, 0x06, tag); }},
      {"replicated at once",
       [&](std::uint32_t tag) {
         SetReplicationTime(0);
         Command(0x9B, 0x8B, tag);
       }},
      {"replication ended with time",
       [&](std::uint32_t tag) {
         SetReplicationTime(500);
         Command(0x9B, 0x8B, tag);
         EXPECT_TRUE(fs::exists(SnapshotData(tag) / "file"));
         // Advances the clock by the full 500 ms, so the replication is due at the next look at
         // the state.
         now_ms_ += 500;
         (void)emulator_.Snapshot();  // whoever looks first ends it
       }},
  };
  WriteFile(LunData() / "file", "data");
  // The cases share one fixture, so each Take gives a new tag on the same LUN, and the LUN's file
  // is written once for all of them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint32_t tag = Take();
    ExportAndAttach(tag);
    ASSERT_EQ(ReadFile(SnapshotData(tag) / "file"), "data");
    c.end(tag);
    EXPECT_FALSE(fs::exists(SnapshotData(tag)));
    EXPECT_TRUE(emulator_.Snapshot().arrays[0].snapshots.empty());
    EXPECT_EQ(ReadFile(LunData() / "file"), "data");
  }
}

TEST_F(LunDataTest, TheTakeCommandsLogLineShowsTheCopy) {
  // 1000 bytes here plus 24 in a subdirectory make the 2 files and 1024 bytes the log must report.
  WriteFile(LunData() / "one", std::string(1000, '1'));
  WriteFile(LunData() / "sub/two", std::string(24, '2'));
  // Cleared so the log holds only this Take's two lines: its request step, which copies, and its
  // reply step.
  emulator_.ClearCommandLog();
  Take();

  const auto log = emulator_.CommandLog();
  ASSERT_EQ(log.size(), 2u);
  ASSERT_TRUE(log[0].copy.has_value());
  EXPECT_EQ(log[0].copy->files, 2u);
  EXPECT_EQ(log[0].copy->bytes, 1024u);
  ASSERT_TRUE(log[0].copy->method.has_value());
  EXPECT_FALSE(log[1].copy.has_value());  // the reply step copies nothing

  // The text log is matched only up to "us=", so the value written after it is not checked.
  const std::string text = ReadFile(root_.path() / "array-commands.log");
  const std::string expected =
      " 68 copy files=2 bytes=1024 method=" + std::string(CopyMethodName(*log[0].copy->method)) +
      " us=";
  EXPECT_NE(text.find(expected), std::string::npos) << text;
}

TEST_F(LunDataTest, AFailedCopyLeavesNeitherSnapshotNorData) {
  WriteFile(LunData() / "file", "data");
  const fs::path fifo = LunData() / "pipe";
  // The copy refuses a FIFO, so the take's request step fails with an I/O host error and the
  // message below on stderr.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::vector<std::uint8_t> request(68, 0);
  request[0] = kLun;
  PassThroughResult result;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(host_.PassThrough(kLunDisk, {},
                              {Vendor(RSCC_OPCODE_OUT, RSCC_SUB_TAKE_REQUEST, 1, 3, 68),
                               DataDirection::kOut, request},
                              result),
            scsi::kHostErrorIoDevice);
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("cannot copy " + fifo.string() +
                        " (no directory, regular file or symbolic link)"),
            std::string::npos)
      << errors;

  const EmulatorState state = emulator_.Snapshot();
  EXPECT_TRUE(state.arrays[0].snapshots.empty());
  EXPECT_EQ(state.arrays[0].FindLun(kLun)->avail_snaps, 8u);
  std::vector<fs::path> left;
  // Only the LUN's and the foreign disk's directories remain: neither the snapshot's directory nor
  // its ".copying" copy was left.
  for (const auto& entry : fs::directory_iterator(root_.path() / "lun-data")) {
    left.push_back(entry.path().filename());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<fs::path>{"1122334455667788-1", "disk-5000C50000000001"}));

  fs::remove(fifo);
  // With the FIFO gone the next take gets tag 1, so the failed take used up no tag.
  EXPECT_EQ(Take(), 1u);  // the tag the failed take would have had
  EXPECT_EQ(ReadFile(SnapshotData(1) / "file"), "data");
}

TEST_F(LunDataTest, WhatAKilledTakeLeftIsReplaced) {
  // A copy cut short, and a whole one renamed into place whose snapshot the
  // state never recorded.
  fs::path partial = SnapshotData(1);
  partial += ".copying";
  // Tag 1 is the tag the next take gets, so these leftovers sit under exactly the names it copies
  // to.
  WriteFile(partial / "half", "half");
  WriteFile(SnapshotData(1) / "stale", "stale");
  WriteFile(LunData() / "file", "data");

  ASSERT_EQ(Take(), 1u);
  EXPECT_FALSE(fs::exists(partial));
  EXPECT_FALSE(fs::exists(SnapshotData(1) / "stale"));
  EXPECT_EQ(ReadFile(SnapshotData(1) / "file"), "data");
}

}  // namespace
}  // namespace vosk::emulator
