// Conformance of the emulated array through the emulated SCSI host: every
// command of the vendor set, the refusals with their sense codes, each kind
// of injected fault, the command log, a damaged state file, and two
// processes sharing one state root.
#include "emulator/emulated_host.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <fstream>

#include "base/atomic_file.h"
#include "base/byte_order.h"
#include "emulator/world_setup.h"
#include "protocol/rscc_wire.h"
#include "protocol/scsi_standard.h"
#include "protocol/sense.h"
#include "testing/scoped_state_root.h"

namespace vosk::scsi {
namespace {

using emulator::EmulatedScsiHost;

using emulator::EmulatorState;

// The replicating array's system id; the GET_SYSTEM_ID test expects its eight bytes back most
// significant first (0x11 through 0x88), and its low four bytes 0x55667788 also appear inside the
// identification page's vendor designator.
constexpr std::uint64_t kSystemId = 0x1122334455667788;
constexpr std::uint64_t kPlainSystemId = 0x0000000000000042;  // no replication
// The C++ escapes give the Windows device path \\.\physicaldrive0; the numbers 0, 1 and 2 follow
// the order in which SetUp places the LUN, the foreign disk and the plain array's LUN.
const std::string kArrayDisk = "\\\\.\\physicaldrive0";       // LUN 1 of kSystemId
const std::string kForeignDisk = "\\\\.\\physicaldrive1";
const std::string kPlainDisk = "\\\\.\\physicaldrive2";  // LUN 1 of kPlainSystemId

using Cdb = std::array<std::uint8_t, RSCC_CDB_SIZE>;

// Builds a vendor CDB of RSCC_CDB_SIZE bytes, all zero except the opcode, the sub-command and
// three four-byte fields. Those fields hold p1, p2 and length with the most significant byte
// first, so p1 = 0x00000102 lands as 00 00 01 02. Every byte not written stays zero, which matters
// because the emulator refuses a stray nonzero byte.
Cdb Vendor(std::uint8_t op, std::uint8_t sub, std::uint32_t p1, std::uint32_t p2,
           std::uint32_t length) {
  Cdb cdb{};
  cdb[RSCC_CDB_OPCODE] = op;
  cdb[RSCC_CDB_SUB] = sub;
  for (int i = 0; i < 4; ++i) {
    // The shift walks 24, 16, 8 and 0 bits as i runs from 0 to 3, so the field is big-endian even
    // though replies are read back little-endian through Le32.
    cdb[RSCC_CDB_PARAMETER1 + i] = static_cast<std::uint8_t>(p1 >> (24 - 8 * i));
    cdb[RSCC_CDB_PARAMETER2 + i] = static_cast<std::uint8_t>(p2 >> (24 - 8 * i));
    cdb[RSCC_CDB_LENGTH + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
  }
  return cdb;
}

// Reads a little-endian 32-bit value at the offset; the caller must make sure offset + 4 is within
// the vector, since nothing here checks it.
std::uint32_t Le32(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  return ReadLe32(bytes.data() + offset);
}

// Builds the data-out record of a take request: RSCC_TAKE_REQUEST_SIZE zero bytes with the LUN id
// in one byte and the name copied in. Because the record starts zeroed, a short name is followed
// by NUL bytes. The LUN is narrowed to one byte, so only ids below 256 go through unchanged.
std::vector<std::uint8_t> TakeRequest(std::uint32_t lun, const std::string& name) {
  std::vector<std::uint8_t> record(RSCC_TAKE_REQUEST_SIZE, 0);
  record[RSCC_TAKE_REQUEST_LUN_ID] = static_cast<std::uint8_t>(lun);
  std::copy(name.begin(), name.end(), record.begin() + RSCC_TAKE_REQUEST_NAME);
  return record;
}

// Holds everything one PassThrough call returns, so a test can check the host error, the SCSI
// status, the sense and the data of a command in one place.
struct Sent {
  std::uint32_t host_error = 0;
  PassThroughResult result;
  std::vector<std::uint8_t> data;

  // Picks key, ASC and ASCQ from their fixed-format sense positions; the result only means
  // something when the sense buffer was filled in fixed format.
  scsi::SenseCode sense() const {
    return {result.sense[scsi::kFixedSenseKey], result.sense[scsi::kFixedSenseAsc],
            result.sense[scsi::kFixedSenseAscq]};
  }
};

class EmulatedHostTest : public ::testing::Test {
 protected:
  // Builds the world every test starts from. The replicating array has volume groups of 10240 and
  // 100 MiB and LUN 1 (2048 MiB, 1 GiB of snapshot space, two snapshots left) at adapter 0, target
  // 0. There is a foreign ATA disk at target 1 of the same adapter, and a plain array whose copy
  // of the LUN sits on adapter 1.
  void SetUp() override {
    Change([](EmulatorState& state) {
      emulator::AddArray(state, {kSystemId, "Vosk-A", true, {}});
      emulator::AddVolumeGroup(state, kSystemId, 1, 10240);
      emulator::AddVolumeGroup(state, kSystemId, 2, 100);
      emulator::LunDefinition lun;
      lun.system_id = kSystemId;
      lun.volume_group = 1;
      lun.size_mib = 2048;
      lun.snap_space = 1ull << 30;
      lun.avail_snaps = 2;
      lun.position = emulator::HostPosition{0, 0, 0, 0};
      emulator::AddLun(state, lun);
      emulator::AddForeignDisk(state, {0, 0, 1, 0}, "ATA", "LOCAL DISK");
      emulator::AddArray(state, {kPlainSystemId, "Plain", false, {}});
      emulator::AddVolumeGroup(state, kPlainSystemId, 1, 1024);
      // The same definition is reused, so the plain array's LUN keeps the size, snapshot space and
      // snapshot count set above; only the array and the position change.
      lun.system_id = kPlainSystemId;
      lun.position = emulator::HostPosition{1, 0, 0, 0};
      emulator::AddLun(state, lun);
    });
  }

  // Runs the change inside one emulator transaction; the callback returns true for every change,
  // so tests have no way to abandon one.
  void Change(const std::function<void(EmulatorState&)>& change) {
    emulator_.Transact([&](EmulatorState& state) {
      change(state);
      return true;
    });
  }

  // The fault is captured by reference, which is fine because Change runs the lambda before
  // AddFault returns.
  void AddFault(emulator::Fault fault) {
    Change([&](EmulatorState& state) { state.faults.push_back(fault); });
  }

  // Sends a data-in command to the disk with an empty address, so only the path picks the target.
  // The buffer is length zero bytes, and afterwards it is cut to the count the host reports
  // transferred; data therefore never holds bytes the emulator did not write. Allocation lengths
  // in the CDB are not derived from length: the caller gives both.
  Sent In(const std::string& disk, std::span<const std::uint8_t> cdb, std::size_t length) {
    Sent sent;
    sent.data.assign(length, 0);
    sent.host_error =
        host_.PassThrough(disk, {}, {cdb, DataDirection::kIn, sent.data}, sent.result);
    sent.data.resize(sent.result.transferred);
    return sent;
  }

  // Sends the data-out bytes by value; no data comes back, so only the host error and the result
  // are filled in.
  Sent Out(const std::string& disk, std::span<const std::uint8_t> cdb,
           std::vector<std::uint8_t> data) {
    Sent sent;
    sent.host_error = host_.PassThrough(disk, {}, {cdb, DataDirection::kOut, data}, sent.result);
    return sent;
  }

  // Takes a snapshot of LUN 1 with the two steps; returns tag and task.
  std::pair<std::uint32_t, std::uint32_t> TakeSnapshot(std::uint32_t sequence) {
    // The first step sends the 68-byte request for LUN 1 named "nightly" under the given sequence
    // number with p2 = 3. The second step asks for the 8-byte reply under the same sequence, and
    // that reply carries the snapshot tag at offset 0 and the task id at offset 4, both
    // little-endian.
    const Sent first =
        Out(kArrayDisk, Vendor(RSCC_OPCODE_OUT, RSCC_SUB_TAKE_REQUEST, sequence, 3, 68),
            TakeRequest(1, "nightly"));
    EXPECT_EQ(first.result.scsi_status, 0);
    const Sent second =
        In(kArrayDisk, Vendor(RSCC_OPCODE_IN, RSCC_SUB_TAKE_REPLY, sequence, 3, 8), 8);
    EXPECT_EQ(second.data.size(), 8u);
    return {Le32(second.data, 0), Le32(second.data, 4)};
  }

  // Members are built in declaration order. The state root must exist before the file store is
  // made over its path, and now_ms_ and waits_ms_ must exist before the emulator's callbacks can
  // run; host_ comes last because it holds a reference to emulator_.
  ScopedStateRoot root_;
  std::vector<std::int64_t> waits_ms_;
  std::int64_t now_ms_ = 1'000'000;
  // The clock lambda makes time move only when a test adds to now_ms_. The wait lambda records
  // each latency instead of sleeping, so a 5000 ms fault costs the test no real time.
  emulator::ArrayEmulator emulator_{
      emulator::MakeFileStore(root_.path()), [this] { return now_ms_; },
      [this](std::chrono::steady_clock::time_point, std::chrono::milliseconds latency) {
        waits_ms_.push_back(latency.count());
      }};
  EmulatedScsiHost host_{emulator_};
};

TEST_F(EmulatedHostTest, HostSeesAdaptersDisksAndInquiryData) {
  std::unique_ptr<ScsiAdapter> adapter;
  // Adapter 0 reports exactly the two devices placed on it by SetUp. The LUN sorts first at
  // address {0,0,0} with vendor bytes 8..11 "VOSK", and the foreign disk second with "ATA".
  ASSERT_EQ(host_.OpenAdapter(0, adapter), 0u);
  std::vector<InquiryRecord> devices;
  ASSERT_EQ(adapter->ReadInquiryData(devices), 0u);
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].address, (ScsiAddress{0, 0, 0}));
  EXPECT_EQ(std::string(devices[0].inquiry.begin() + 8, devices[0].inquiry.begin() + 12), "VOSK");
  EXPECT_EQ(std::string(devices[1].inquiry.begin() + 8, devices[1].inquiry.begin() + 11), "ATA");
  // Adapter 2 was never defined, so opening it fails with kHostErrorFileNotFound rather than
  // giving an empty adapter.
  EXPECT_EQ(host_.OpenAdapter(2, adapter), kHostErrorFileNotFound);

  // After AddAdapter is called for adapter 1 with true, the adapter still opens, but reading its
  // inquiry data fails with kHostErrorIoDevice.
  Change([](EmulatorState& state) { emulator::AddAdapter(state, 1, true); });
  ASSERT_EQ(host_.OpenAdapter(1, adapter), 0u);
  EXPECT_EQ(adapter->ReadInquiryData(devices), kHostErrorIoDevice);

  std::string path;
  // FindDisk maps adapter 0, path 0, target 1, LUN 0 back to the Windows-style path of the foreign
  // disk.
  ASSERT_EQ(FindDisk(host_, 0, {0, 1, 0}, path), 0u);
  EXPECT_EQ(path, kForeignDisk);
}

TEST_F(EmulatedHostTest, VitalProductDataCarriesTheWwnAndTheVendorIdentifier) {
  // The supported-pages page lists page length 3 and then pages 0x00, 0x80 and 0x83.
  const std::uint8_t pages[6] = {
      scsi::kOpcodeInquiry, scsi::kInquiryEvpd, scsi::kVpdSupportedPages, 0x00, 0xFF, 0x00};
  EXPECT_EQ(In(kArrayDisk, pages, 255).data,
            (std::vector<std::uint8_t>{0, 0, 0, 3, 0x00, 0x80, 0x83}));

  const std::uint8_t identification[6] = {
      scsi::kOpcodeInquiry, scsi::kInquiryEvpd, scsi::kVpdDeviceIdentification, 0x00, 0xFF, 0x00};
  const Sent sent = In(kArrayDisk, identification, 255);
  // The identification page is a 4-byte header, a 12-byte designator (4-byte header plus the
  // 8-byte WWN) and a 16-byte vendor designator. Page length 28 in byte 3 is 12 + 16.
  ASSERT_EQ(sent.data.size(), 4u + 12u + 16u);
  const std::uint64_t wwn = emulator_.Snapshot().FindArray(kSystemId)->FindLun(1)->wwn;
  std::vector<std::uint8_t> expected = {0x00, 0x83, 0x00, 28, 0x01, 0x03, 0x00, 0x08};
  // The WWN is laid out most significant byte first, the byte order that the wwn >> (8 * i) loop
  // with i falling from 7 to 0 produces.
  for (int i = 7; i >= 0; --i) expected.push_back(static_cast<std::uint8_t>(wwn >> (8 * i)));
  // After its four-byte header the vendor designator holds the eight system id bytes and then the
  // LUN id 1 as four bytes.
  expected.insert(expected.end(), {0x01, 0x00, 0x00, 0x0C, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                   0x88, 0x00, 0x00, 0x00, 0x01});
  EXPECT_EQ(sent.data, expected);

  // A foreign disk has no vendor identifier, and a short allocation cuts.
  EXPECT_EQ(In(kForeignDisk, identification, 255).data.size(), 4u + 12u);
  // Allocation length 8 in CDB byte 4, so only the first 8 bytes of the standard inquiry data come
  // back even though more exist.
  const std::uint8_t standard_short[6] = {scsi::kOpcodeInquiry, 0x00, 0x00, 0x00, 8, 0x00};
  EXPECT_EQ(In(kArrayDisk, standard_short, 8).data.size(), 8u);
}

TEST_F(EmulatedHostTest, PropertyRecordsAndPreparationCommands) {
  // Unlike most vendor replies, the system id comes back big-endian, so its bytes equal kSystemId
  // written out left to right.
  const Sent system_id = In(kArrayDisk, Vendor(RSCC_OPCODE_IN, RSCC_SUB_GET_SYSTEM_ID, 0, 0, 8), 8);
  EXPECT_EQ(system_id.data,
            (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));

  const Sent subsystem =
      In(kArrayDisk, Vendor(RSCC_OPCODE_IN, RSCC_SUB_GET_PROPERTY, 0, 0, 4096), 4096);
  ASSERT_EQ(subsystem.data.size(), RSCC_SUBSYSTEM_PROP_SIZE);
  EXPECT_STREQ(reinterpret_cast<const char*>(&subsystem.data[RSCC_SUBSYSTEM_PROP_NAME]), "Vosk-A");
  // The flags word is read little-endian, so 0x01000000 means only the top byte is set.
  EXPECT_EQ(Le32(subsystem.data, RSCC_SUBSYSTEM_PROP_FLAGS), 0x01000000u);

  // p1 = 1 names the LUN and p2 picks the property class. Class 4 gives the LUN record, class 3
  // the volume group record and p1 = 0 with p2 = 0 the subsystem record; class 5 is refused below.
  const Sent lun = In(kArrayDisk, Vendor(RSCC_OPCODE_IN, RSCC_SUB_GET_PROPERTY, 1, 4, 4096), 4096);
  ASSERT_EQ(lun.data.size(), RSCC_LUN_PROP_SIZE);
  EXPECT_EQ(Le32(lun.data, RSCC_LUN_PROP_VOLUME_GROUP), 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&lun.data[RSCC_LUN_PROP_VD_NAME]), "vd1");
  const std::uint64_t wwn = emulator_.Snapshot().FindArray(kSystemId)->FindLun(1)->wwn;
  EXPECT_EQ(ReadLe64(lun.data.data() + RSCC_LUN_PROP_WWN), wwn);
  EXPECT_EQ(Le32(lun.data, RSCC_LUN_PROP_TYPE), 2u);
  EXPECT_EQ(Le32(lun.data, RSCC_LUN_PROP_SIZE_MIB), 2048u);

  const Sent group =
      In(kArrayDisk, Vendor(RSCC_OPCODE_IN, RSCC_SUB_GET_PROPERTY, 1, 3, 4096), 4096);
  ASSERT_EQ(group.data.size(), RSCC_VG_PROP_SIZE);
  EXPECT_EQ(Le32(group.data, RSCC_VG_PROP_SIZE_MIB), 10240u);

  // Snapshot space is eight little-endian bytes: 00 00 00 40 is 0x40000000, the 1 << 30 set in
  // SetUp. The write that follows sets 0x80000000, 2 GiB, which still fits in volume group 1's
  // 10240 MiB.
  EXPECT_EQ(In(kArrayDisk, Vendor(RSCC_OPCODE_IN, RSCC_SUB_GET_SNAP_SPACE, 1, 0, 8), 8).data,
            (std::vector<std::uint8_t>{0, 0, 0, 0x40, 0, 0, 0, 0}));
  EXPECT_EQ(Out(kArrayDisk, Vendor(RSCC_OPCODE_OUT, RSCC_SUB_SET_SNAP_SPACE, 1, 0, 8),
                {0, 0, 0, 0x80, 0, 0, 0, 0})
                .result.scsi_status,
            0);
  EXPECT_EQ(In(kArrayDisk, Vendor(RSCC_OPCODE_IN, RSCC_SUB_GET_SNAP_SPACE, 1, 0, 8), 8).data,
            (std::vector<std::uint8_t>{0, 0, 0, 0x80, 0, 0, 0, 0}));
  // Read little-endian, the four bytes are 2, the avail_snaps of SetUp.
  EXPECT_EQ(In(kArrayDisk, Vendor(RSCC_OPCODE_IN, RSCC_SUB_GET_AVAIL_SNAPS, 1, 0, 4), 4).data,
            (std::vector<std::uint8_t>{2, 0, 0, 0}));
}

TEST_F(EmulatedHostTest, TasksFinishAfterTheirPollsAndTheirTime) {
  // Timing {2, 500, 0}: a task must both be polled twice and wait 500 ms of emulated time before
  // it reports done. A cache sync returns the new task id as four little-endian bytes.
  Change([](EmulatorState& state) { state.FindArray(kSystemId)->timing = {2, 500, 0}; });
  const Sent sync = In(kArrayDisk, Vendor(RSCC_OPCODE_IN, RSCC_SUB_SYNC_CACHE, 1, 4, 4), 4);
  ASSERT_EQ(sync.data.size(), 4u);
  const std::uint32_t task = Le32(sync.data, 0);
  const auto poll = [&] {
    return Le32(In(kArrayDisk, Vendor(RSCC_OPCODE_IN, RSCC_SUB_TASK_DONE, task, 0, 4), 4).data, 0);
  };
  // TASK_DONE answers with the task's own id while it runs and with 0 once it has finished.
  EXPECT_EQ(poll(), task);  // running: the task id comes back
  EXPECT_EQ(poll(), task);
  EXPECT_EQ(poll(), task);  // polls used up, but its time has not passed
  now_ms_ += 500;
  EXPECT_EQ(poll(), 0u);  // finished
  // Once reported finished the task is dropped, and an id the array no longer knows also reads as
  // 0, so polling again is harmless.
  EXPECT_EQ(poll(), 0u);  // and forgotten: still finished
}

TEST_F(EmulatedHostTest, SnapshotIsTakenExportedAttachedReplicatedAndDeleted) {
  // One replication check means the first REPLICATE_CHECK on the snapshot is refused as not ready
  // and the second succeeds.
  Change([](EmulatorState& state) { state.FindArray(kSystemId)->timing.replication_checks = 1; });
  // With the default timing a fresh take finishes on its first poll, as the zero reply shows.
  const auto [tag, task] = TakeSnapshot(1);
  EXPECT_EQ(Le32(In(kArrayDisk, Vendor(RSCC_OPCODE_IN, RSCC_SUB_TASK_DONE, task, 0, 4), 4).data, 0),
            0u);

  // Export gives the snapshot a LUN id; exporting the same tag again returns the same id rather
  // than a second LUN.
  const Sent exported = In(kArrayDisk, Vendor(RSCC_OPCODE_IN, RSCC_SUB_EXPORT, tag, 1, 4), 4);
  ASSERT_EQ(exported.data.size(), 4u);
  const std::uint32_t snapshot_lun = Le32(exported.data, 0);
  EXPECT_EQ(In(kArrayDisk, Vendor(RSCC_OPCODE_IN, RSCC_SUB_EXPORT, tag, 1, 4), 4).data,
            exported.data);  // once

  std::string path;
  // Exporting alone does not put the snapshot on a host address; it appears at path 0, target 0,
  // LUN 1 only after ATTACH_ADDRESS.
  EXPECT_EQ(FindDisk(host_, 0, {0, 0, 1}, path), kHostErrorFileNotFound);  // not visible yet
  EXPECT_EQ(
      Out(kArrayDisk, Vendor(RSCC_OPCODE_ACT, RSCC_SUB_ATTACH_ADDRESS, snapshot_lun, 0, 0), {})
          .result.scsi_status,
      0);
  ASSERT_EQ(FindDisk(host_, 0, {0, 0, 1}, path), 0u);
  const std::uint8_t identification[6] = {
      scsi::kOpcodeInquiry, scsi::kInquiryEvpd, scsi::kVpdDeviceIdentification, 0x00, 0xFF, 0x00};
  const Sent id = In(path, identification, 255);
  // The snapshot LUN's page has the same 32-byte shape as the base LUN's, and its last byte is the
  // low byte of the LUN id in its vendor designator.
  ASSERT_EQ(id.data.size(), 32u);
  EXPECT_EQ(id.data[31], snapshot_lun);  // the snapshot LUN answers with its own id

  const Sent not_ready =
      Out(kArrayDisk, Vendor(RSCC_OPCODE_OUT, RSCC_SUB_REPLICATE_CHECK, tag, 1, 0), {});
  EXPECT_EQ(not_ready.result.scsi_status, scsi::kScsiStatusCheckCondition);
  EXPECT_EQ(not_ready.sense(), scsi::kNotReadyManualIntervention);
  EXPECT_EQ(Out(kArrayDisk, Vendor(RSCC_OPCODE_OUT, RSCC_SUB_REPLICATE_CHECK, tag, 1, 0), {})
                .result.scsi_status,
            0);
  EXPECT_EQ(Out(kArrayDisk, Vendor(RSCC_OPCODE_OUT, RSCC_SUB_REPLICATE_DELETE, tag, 1, 0), {})
                .result.scsi_status,
            0);
  // The replication takes the array's time (a minute by default): until it
  // ends the snapshot can still be exported and reached.
  now_ms_ += 59999;
  EXPECT_EQ(In(kArrayDisk, Vendor(RSCC_OPCODE_IN, RSCC_SUB_EXPORT, tag, 1, 4), 4).data,
            exported.data);
  EXPECT_EQ(FindDisk(host_, 0, {0, 0, 1}, path), 0u);
  // Deleting again while the replication runs still succeeds, so a repeated delete does not fail.
  EXPECT_EQ(Out(kArrayDisk, Vendor(RSCC_OPCODE_OUT, RSCC_SUB_REPLICATE_DELETE, tag, 1, 0), {})
                .result.scsi_status,
            0);  // again
  // Now 60000 ms have passed since the first delete, so the snapshot and its attached disk are
  // gone and exporting the tag is an illegal request.
  now_ms_ += 1;
  EXPECT_EQ(FindDisk(host_, 0, {0, 0, 1}, path), kHostErrorFileNotFound);  // gone with it
  EXPECT_EQ(In(kArrayDisk, Vendor(RSCC_OPCODE_IN, RSCC_SUB_EXPORT, tag, 1, 4), 4).sense().key,
            scsi::kSenseKeyIllegalRequest);

  // A plain DELETE removes the second snapshot at once, with no replication time; both removals
  // give back the snapshot they used, so avail_snaps returns to 2.
  const auto second = TakeSnapshot(2);
  EXPECT_EQ(Out(kArrayDisk, Vendor(RSCC_OPCODE_OUT, RSCC_SUB_DELETE, second.first, 1, 0), {})
                .result.scsi_status,
            0);
  const EmulatorState state = emulator_.Snapshot();
  EXPECT_TRUE(state.arrays[0].snapshots.empty());
  EXPECT_EQ(state.arrays[0].luns[0].avail_snaps, 2u);  // given back by both deletions
}

TEST_F(EmulatedHostTest, RefusedRequestsCarryTheirSenseCodes) {
  // With no snapshots left on LUN 1, the last case's take request is refused for resources rather
  // than accepted.
  Change([](EmulatorState& state) { state.FindArray(kSystemId)->FindLun(1)->avail_snaps = 0; });
  struct Case {
    const char* name;
    std::string disk;
    Cdb cdb;
    bool data_in;
    std::vector<std::uint8_t> data;  // data-out bytes, or the data-in length as its size
    scsi::SenseCode sense;
  };
  // Sixty-four 'x' characters fill the name with no terminating NUL, which the array must refuse
  // as a bad parameter.
  std::vector<std::uint8_t> no_nul = TakeRequest(1, std::string(64, 'x'));
  Cdb stray_bytes = Vendor(RSCC_OPCODE_IN, RSCC_SUB_GET_SYSTEM_ID, 0, 0, 8);
  // Every byte Vendor does not write is zero, so setting byte 15 alone tests that the emulator
  // checks unused CDB bytes.
  stray_bytes[15] = 1;
  // The cases cover the three ways a request is refused: a CDB the array does not know or a disk
  // not of the array gets invalid operation code; a bad field in the CDB gets invalid field in
  // CDB; a bad data-out record gets invalid field in parameter list, invalid parameter value or
  // insufficient resources.
  const Case cases[] = {
      {"unknown opcode",
       kArrayDisk,
       Vendor(0x9C, 0x01, 0, 0, 0),
       false,
       {},
       scsi::kInvalidCommandOperationCode},
      {"unknown sub-command", kArrayDisk, Vendor(0x9A, 0x03, 0, 0, 8), true,
       std::vector<std::uint8_t>(8), scsi::kInvalidCommandOperationCode},
      {"vendor command to a foreign disk", kForeignDisk,
       Vendor(RSCC_OPCODE_IN, RSCC_SUB_GET_SYSTEM_ID, 0, 0, 8), true, std::vector<std::uint8_t>(8),
       scsi::kInvalidCommandOperationCode},
      {"replication on a plain array",
       kPlainDisk,
       Vendor(RSCC_OPCODE_OUT, RSCC_SUB_REPLICATE_CHECK, 1, 1, 0),
       false,
       {},
       scsi::kInvalidCommandOperationCode},
      {"unknown property class", kArrayDisk,
       Vendor(RSCC_OPCODE_IN, RSCC_SUB_GET_PROPERTY, 1, 5, 4096), true,
       std::vector<std::uint8_t>(4096), scsi::kInvalidFieldInCdb},
      {"unknown LUN", kArrayDisk, Vendor(RSCC_OPCODE_IN, RSCC_SUB_GET_PROPERTY, 9, 4, 4096), true,
       std::vector<std::uint8_t>(4096), scsi::kInvalidFieldInCdb},
      {"system id of 7 bytes", kArrayDisk, Vendor(RSCC_OPCODE_IN, RSCC_SUB_GET_SYSTEM_ID, 0, 0, 7),
       true, std::vector<std::uint8_t>(7), scsi::kInvalidFieldInCdb},
      {"cache sync without its 4", kArrayDisk, Vendor(RSCC_OPCODE_IN, RSCC_SUB_SYNC_CACHE, 1, 0, 4),
       true, std::vector<std::uint8_t>(4), scsi::kInvalidFieldInCdb},
      {"stray CDB byte 15", kArrayDisk, stray_bytes, true, std::vector<std::uint8_t>(8),
       scsi::kInvalidFieldInCdb},
      {"take request of 67 bytes", kArrayDisk,
       Vendor(RSCC_OPCODE_OUT, RSCC_SUB_TAKE_REQUEST, 1, 3, 67), false,
       std::vector<std::uint8_t>(67), scsi::kInvalidFieldInCdb},
      {"take reply never requested", kArrayDisk,
       Vendor(RSCC_OPCODE_IN, RSCC_SUB_TAKE_REPLY, 77, 3, 8), true, std::vector<std::uint8_t>(8),
       scsi::kInvalidFieldInCdb},
      {"export of an unknown snapshot", kArrayDisk,
       Vendor(RSCC_OPCODE_IN, RSCC_SUB_EXPORT, 5, 1, 4), true, std::vector<std::uint8_t>(4),
       scsi::kInvalidFieldInCdb},
      {"take of an unknown LUN", kArrayDisk,
       Vendor(RSCC_OPCODE_OUT, RSCC_SUB_TAKE_REQUEST, 1, 3, 68), false, TakeRequest(9, ""),
       scsi::kInvalidFieldInParameterList},
      {"take name without its NUL", kArrayDisk,
       Vendor(RSCC_OPCODE_OUT, RSCC_SUB_TAKE_REQUEST, 1, 3, 68), false, no_nul,
       scsi::kInvalidFieldInParameterList},
      {"snapshot space beyond the volume group",
       kArrayDisk,
       Vendor(RSCC_OPCODE_OUT, RSCC_SUB_SET_SNAP_SPACE, 1, 0, 8),
       false,
       {0, 0, 0, 0, 0x10, 0, 0, 0},
       scsi::kParameterValueInvalid},
      {"no snapshot left", kArrayDisk, Vendor(RSCC_OPCODE_OUT, RSCC_SUB_TAKE_REQUEST, 1, 3, 68),
       false, TakeRequest(1, ""), scsi::kInsufficientResources},
  };
  // Each refusal must be a completed command, host error 0 with CHECK CONDITION and current
  // fixed-format sense, never a host failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Sent sent = c.data_in ? In(c.disk, c.cdb, c.data.size()) : Out(c.disk, c.cdb, c.data);
    ASSERT_EQ(sent.host_error, 0u);
    EXPECT_EQ(sent.result.scsi_status, scsi::kScsiStatusCheckCondition);
    EXPECT_EQ(sent.result.sense[0], scsi::kSenseFixedCurrent);
    EXPECT_EQ(sent.sense(), c.sense);
  }
  // Only ASC and ASCQ are compared for the unknown VPD page 0x99, so the sense key is left free.
  const std::uint8_t bad_page[6] = {
      scsi::kOpcodeInquiry, scsi::kInquiryEvpd, 0x99, 0x00, 0xFF, 0x00};
  const scsi::SenseCode bad_page_sense = In(kArrayDisk, bad_page, 255).sense();
  EXPECT_EQ(bad_page_sense.asc, scsi::kInvalidFieldInCdb.asc);
  EXPECT_EQ(bad_page_sense.ascq, scsi::kInvalidFieldInCdb.ascq);
  // A disk path the host does not have fails at the host level with kHostErrorFileNotFound, before
  // any SCSI status exists.
  EXPECT_EQ(In("\\\\.\\physicaldrive9", Vendor(RSCC_OPCODE_IN, RSCC_SUB_GET_SYSTEM_ID, 0, 0, 8), 8)
                .host_error,
            kHostErrorFileNotFound);
}

TEST_F(EmulatedHostTest, EachKindOfFaultIsInjected) {
  using Kind = emulator::Fault::Kind;
  const Cdb system_id = Vendor(RSCC_OPCODE_IN, RSCC_SUB_GET_SYSTEM_ID, 0, 0, 8);
  // Every fault built here targets GET_SYSTEM_ID and fires `count` times; `remaining` counts
  // firings down to zero.
  auto fault = [](Kind kind, std::int32_t count) {
    emulator::Fault f;
    f.kind = kind;
    f.opcode = RSCC_OPCODE_IN;
    f.sub = RSCC_SUB_GET_SYSTEM_ID;
    f.remaining = count;
    return f;
  };

  // A status fault returns its status in place of the reply, once, and the next command is
  // answered normally.
  emulator::Fault busy = fault(Kind::kStatus, 1);
  busy.status = scsi::kScsiStatusBusy;
  AddFault(busy);
  EXPECT_EQ(In(kArrayDisk, system_id, 8).result.scsi_status, scsi::kScsiStatusBusy);
  EXPECT_EQ(In(kArrayDisk, system_id, 8).result.scsi_status, 0x00);  // used up

  // skip = 1 lets the first matching command through untouched; the fault then fires on the next
  // two before it is used up.
  emulator::Fault attention = fault(Kind::kUnitAttention, 2);
  attention.skip = 1;
  AddFault(attention);
  EXPECT_EQ(In(kArrayDisk, system_id, 8).result.scsi_status, 0x00);  // skipped
  for (int i = 0; i < 2; ++i) {
    const Sent sent = In(kArrayDisk, system_id, 8);
    EXPECT_EQ(sent.sense(), scsi::kReportedLunsDataChanged);
  }
  EXPECT_EQ(In(kArrayDisk, system_id, 8).result.scsi_status, 0x00);

  AddFault(fault(Kind::kNotReady, 1));
  const scsi::SenseCode not_ready = In(kArrayDisk, system_id, 8).sense();
  EXPECT_EQ(not_ready.asc, scsi::kNotReadyManualIntervention.asc);
  EXPECT_EQ(not_ready.ascq, scsi::kNotReadyManualIntervention.ascq);

  // A reply-length fault of 7 cuts the 8-byte system id by one byte. The one of 93 on the LUN
  // property command pads the reply, and the byte at index 92 is 0xEE, so the padding value is
  // 0xEE.
  emulator::Fault shorter = fault(Kind::kReplyLength, 1);
  shorter.length = 7;
  AddFault(shorter);
  EXPECT_EQ(In(kArrayDisk, system_id, 8).data.size(), 7u);
  emulator::Fault longer = fault(Kind::kReplyLength, 1);
  longer.length = 93;
  longer.sub = RSCC_SUB_GET_PROPERTY;
  AddFault(longer);
  const Sent padded =
      In(kArrayDisk, Vendor(RSCC_OPCODE_IN, RSCC_SUB_GET_PROPERTY, 1, 4, 4096), 4096);
  ASSERT_EQ(padded.data.size(), 93u);
  EXPECT_EQ(padded.data[92], 0xEE);

  // The log is cleared first so that the check below shows the host-error fault stops the command
  // before the array logs it.
  emulator_.ClearCommandLog();
  emulator::Fault refused = fault(Kind::kHostError, 1);
  refused.host_error = 1117;
  AddFault(refused);
  EXPECT_EQ(In(kArrayDisk, system_id, 8).host_error, 1117u);
  EXPECT_TRUE(emulator_.CommandLog().empty());  // never reached the array

  // The 40 ms latency is passed to the wait callback and the command completes. Replacing the
  // fault list with the 5000 ms version, with remaining still 2 from the copy, makes the next
  // command exceed the 3-second timeout: the callback records 3000, not 5000, and the host returns
  // kHostErrorTimeout.
  emulator::Fault slow = fault(Kind::kLatency, 2);
  slow.latency_ms = 40;
  AddFault(slow);
  EXPECT_EQ(In(kArrayDisk, system_id, 8).data.size(), 8u);
  slow.latency_ms = 5000;  // beyond the 3-second timeout
  Change([&](EmulatorState& state) { state.faults = {slow}; });
  EXPECT_EQ(In(kArrayDisk, system_id, 8).host_error, kHostErrorTimeout);
  EXPECT_EQ(waits_ms_, (std::vector<std::int64_t>{40, 3000}));
}

// What a host sends a disk first, answered as a disk of the LUN's size
// answers it; lengths come from the CDB, whatever the host's buffer.
TEST_F(EmulatedHostTest, TheCommandsAHostSendsFirstAreAnsweredAsADiskAnswersThem) {
  // A foreign disk at LUN 3 of LUN 1's target makes REPORT LUNS list two entries: list length 16
  // is two 8-byte entries, LUN 0 and LUN 3.
  Change([](EmulatorState& state) { emulator::AddForeignDisk(state, {0, 0, 0, 3}, "ATA", "X"); });
  const struct {
    const char* row;
    std::vector<std::uint8_t> cdb;
    std::size_t buffer;
    std::vector<std::uint8_t> data;  // with GOOD status
  } good[] = {
      {"TEST UNIT READY", {0x00, 0, 0, 0, 0, 0}, 0, {}},
      {"REQUEST SENSE, nothing pending",
       {0x03, 0, 0, 0, 18, 0},
       18,
       {0x70, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"REQUEST SENSE in descriptor format",
       {0x03, 0x01, 0, 0, 252, 0},
       252,
       {0x72, 0, 0, 0, 0, 0, 0, 0}},
      {"REPORT LUNS: the LUNs at this target",
       {0xA0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0, 0},
       64,
       {0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0}},
      {"READ CAPACITY (10): 2 GiB of 512-byte blocks",
       {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       8,
       {0x00, 0x3F, 0xFF, 0xFF, 0, 0, 0x02, 0}},
      {"READ CAPACITY (16), cut to 12 bytes",
       {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0},
       32,
       {0, 0, 0, 0, 0x00, 0x3F, 0xFF, 0xFF, 0, 0, 0x02, 0}},
      {"MODE SENSE (6) of the caching page, no block descriptor",
       {0x1A, 0x08, 0x08, 0, 255, 0},
       255,
       {23, 0, 0, 0, 0x08, 0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"standard INQUIRY, 36 bytes asked for with room for 40", {0x12, 0, 0, 0, 36, 0}, 40, {}},
  };
  // Rows with empty expected data check only the status; the INQUIRY row's length is checked after
  // the loop.
  for (const auto& r : good) {
    SCOPED_TRACE(r.row);
    const Sent sent = In(kArrayDisk, r.cdb, r.buffer);
    EXPECT_EQ(sent.result.scsi_status, scsi::kScsiStatusGood);
    if (!r.data.empty()) {
      EXPECT_EQ(sent.data, r.data);
    }
  }
  // 36 bytes come back although the buffer has room for 40, because the CDB's allocation length
  // decides.
  EXPECT_EQ(In(kArrayDisk, good[7].cdb, 40).data.size(), 36u);

  // Each refused row goes to the array LUN with a 255-byte buffer and must give the exact key, ASC
  // and ASCQ. They cover the NACA bit in the control byte, REPORT LUNS with room for fewer than 16
  // bytes or a select report of 9, MODE SENSE of page 0x1C or of saved values (0xC8), and READ
  // CAPACITY (10) with a nonzero block address.
  const struct {
    const char* row;
    std::vector<std::uint8_t> cdb;
    scsi::SenseCode sense;
  } refused[] = {
      {"INQUIRY with NACA", {0x12, 0, 0, 0, 36, 0x04}, scsi::kInvalidFieldInCdb},
      {"REPORT LUNS with room for less than 16 bytes",
       {0xA0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0},
       scsi::kInvalidFieldInCdb},
      {"REPORT LUNS of an unknown kind",
       {0xA0, 0, 9, 0, 0, 0, 0, 0, 0, 64, 0, 0},
       scsi::kInvalidFieldInCdb},
      {"MODE SENSE (6) of a page the disk has not",
       {0x1A, 0, 0x1C, 0, 255, 0},
       scsi::kInvalidFieldInCdb},
      {"MODE SENSE (6) of saved values",
       {0x1A, 0, 0xC8, 0, 255, 0},
       scsi::kSavingParametersNotSupported},
      {"READ CAPACITY (10) of a block",
       {0x25, 0, 0, 0, 0, 1, 0, 0, 0, 0},
       scsi::kInvalidFieldInCdb},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.row);
    EXPECT_EQ(In(kArrayDisk, r.cdb, 255).sense(), r.sense);
  }
}

// SPC: INQUIRY neither reports nor clears a unit attention and is answered
// while the unit is not ready; REQUEST SENSE returns a pending condition as
// its data; REPORT LUNS clears "reported LUNs data has changed".
TEST_F(EmulatedHostTest, PendingConditionsMeetTheCommandsADeviceReportsThemTo) {
  const std::vector<std::uint8_t> inquiry = {0x12, 0, 0, 0, 36, 0};
  const std::vector<std::uint8_t> ready = {0x00, 0, 0, 0, 0, 0};
  const std::vector<std::uint8_t> sense = {0x03, 0, 0, 0, 18, 0};
  const std::vector<std::uint8_t> luns = {0xA0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0, 0};
  // The pending faults set no opcode or sub-command, so whichever command comes next meets them.
  auto pending = [&](emulator::Fault::Kind kind) {
    emulator::Fault fault;
    fault.kind = kind;
    fault.remaining = 1;
    AddFault(fault);
  };
  using Kind = emulator::Fault::Kind;

  pending(Kind::kUnitAttention);
  // A unit attention survives INQUIRY and is reported by TEST UNIT READY, which also clears it.
  EXPECT_EQ(In(kArrayDisk, inquiry, 36).result.scsi_status, scsi::kScsiStatusGood);
  EXPECT_EQ(In(kArrayDisk, ready, 0).sense(), scsi::kReportedLunsDataChanged);
  EXPECT_EQ(In(kArrayDisk, ready, 0).result.scsi_status, scsi::kScsiStatusGood);  // cleared

  pending(Kind::kUnitAttention);
  // REQUEST SENSE returns the pending unit attention as 18 bytes of data with GOOD status and
  // clears it; ASC 0x3F is the condition's.
  const Sent reported = In(kArrayDisk, sense, 18);
  EXPECT_EQ(reported.result.scsi_status, scsi::kScsiStatusGood);
  ASSERT_EQ(reported.data.size(), 18u);
  EXPECT_EQ(scsi::ReadSenseFields(reported.data).asc, 0x3F);
  EXPECT_EQ(In(kArrayDisk, ready, 0).result.scsi_status, scsi::kScsiStatusGood);

  pending(Kind::kUnitAttention);
  // REPORT LUNS succeeds and clears the reported-LUNs-changed attention, so the TEST UNIT READY
  // after it finds nothing pending.
  EXPECT_EQ(In(kArrayDisk, luns, 64).result.scsi_status, scsi::kScsiStatusGood);
  EXPECT_EQ(In(kArrayDisk, ready, 0).result.scsi_status, scsi::kScsiStatusGood);

  // A not-ready fault lets INQUIRY and REPORT LUNS through and is reported by TEST UNIT READY.
  pending(Kind::kNotReady);
  EXPECT_EQ(In(kArrayDisk, inquiry, 36).result.scsi_status, scsi::kScsiStatusGood);
  EXPECT_EQ(In(kArrayDisk, luns, 64).result.scsi_status, scsi::kScsiStatusGood);
  EXPECT_EQ(In(kArrayDisk, ready, 0).sense(), scsi::kNotReadyManualIntervention);
}

TEST_F(EmulatedHostTest, CommandLogHoldsTheExactBytesReceived) {
  emulator_.ClearCommandLog();
  TakeSnapshot(7);
  const auto log = emulator_.CommandLog();
  // Exactly two entries: the take request with its CDB and 68 data-out bytes as sent, then the
  // reply with 8 bytes transferred. Their sequence numbers are consecutive.
  ASSERT_EQ(log.size(), 2u);
  const Cdb take = Vendor(RSCC_OPCODE_OUT, RSCC_SUB_TAKE_REQUEST, 7, 3, 68);
  EXPECT_EQ(log[0].cdb, std::vector<std::uint8_t>(take.begin(), take.end()));
  EXPECT_FALSE(log[0].data_in);
  EXPECT_EQ(log[0].data_out, TakeRequest(1, "nightly"));
  EXPECT_TRUE(log[1].data_in);
  EXPECT_EQ(log[1].transferred, 8u);
  EXPECT_EQ(log[1].sequence, log[0].sequence + 1);
}

TEST_F(EmulatedHostTest, CommandsThatChangeNothingNeverRewriteTheState) {
  // The task is polled to completion first, so the reads below find no running task whose
  // countdown would change.
  const Sent sync = In(kArrayDisk, Vendor(RSCC_OPCODE_IN, RSCC_SUB_SYNC_CACHE, 1, 4, 4), 4);
  const std::uint32_t finished_task = Le32(sync.data, 0);
  ASSERT_EQ(
      Le32(In(kArrayDisk, Vendor(RSCC_OPCODE_IN, RSCC_SUB_TASK_DONE, finished_task, 0, 4), 4).data,
           0),
      0u);
  const auto file = root_.path() / "array.json";
  // A file's identity here is its inode plus its modification time in nanoseconds; a rewrite of
  // the state would change at least one of them, so an unchanged pair after each read shows
  // nothing was written.
  const auto identity = [&] {
    struct stat status {};
    EXPECT_EQ(::stat(file.c_str(), &status), 0);
    return std::make_pair(status.st_ino,
                          status.st_mtim.tv_nsec + status.st_mtim.tv_sec * 1000000000);
  };
  const auto before = identity();
  const std::uint64_t numbered = emulator_.CommandCount();
  emulator_.ClearCommandLog();
  struct Read {
    const char* name;
    std::vector<std::uint8_t> cdb;
    std::uint32_t length;
  };
  // Builds the vendor CDBs from raw opcode and sub-command numbers rather than the RSCC constants.
  const auto vendor = [](std::uint8_t sub, std::uint32_t p1, std::uint32_t p2, std::uint32_t n) {
    const Cdb cdb = Vendor(0x9A, sub, p1, p2, n);
    return std::vector<std::uint8_t>(cdb.begin(), cdb.end());
  };
  // Reads of every kind, including task 77, which TASK_DONE answers like a finished task, and LUN
  // 99, which the array refuses, must all leave the file alone.
  const Read reads[] = {
      {"standard INQUIRY", {0x12, 0, 0, 0, 0xFF, 0}, 255},
      {"identification page", {0x12, 1, 0x83, 0, 0xFF, 0}, 255},
      {"system id", vendor(0x04, 0, 0, 8), 8},
      {"LUN properties", vendor(0x01, 1, 4, 4096), 4096},
      {"snapshot space", vendor(0x08, 1, 0, 8), 8},
      {"available snapshots", vendor(0x09, 1, 0, 4), 4},
      {"a finished task", vendor(0x0B, 77, 0, 4), 4},
      {"an unknown LUN", vendor(0x08, 99, 0, 8), 8},
  };
  for (const Read& read : reads) {
    SCOPED_TRACE(read.name);
    EXPECT_EQ(In(kArrayDisk, read.cdb, read.length).host_error, 0u);
    EXPECT_EQ(identity(), before);
  }
  const auto log = emulator_.CommandLog();
  ASSERT_EQ(log.size(), std::size(reads));
  // CommandCount keeps counting across ClearCommandLog, so the first logged read is numbered one
  // past the count taken before the clear.
  EXPECT_EQ(log[0].sequence, numbered + 1);  // numbers go on after the log was cleared
  EXPECT_EQ(emulator_.CommandCount(), numbered + std::size(reads));

  // A task's countdown is a change, and another process sees it.
  Change([](EmulatorState& state) { state.FindArray(kSystemId)->timing.task_polls = 2; });
  const std::uint32_t task =
      Le32(In(kArrayDisk, Vendor(RSCC_OPCODE_IN, RSCC_SUB_SYNC_CACHE, 1, 4, 4), 4).data, 0);
  EXPECT_EQ(Le32(In(kArrayDisk, Vendor(RSCC_OPCODE_IN, RSCC_SUB_TASK_DONE, task, 0, 4), 4).data, 0),
            task);
  emulator::ArrayEmulator other(emulator::MakeFileStore(root_.path()));
  EXPECT_EQ(other.Snapshot().arrays[0].FindTask(task)->polls_left, 1u);
}

TEST_F(EmulatedHostTest, DamagedStateFileIsReportedAndKept) {
  const auto file = root_.path() / "array.json";
  const std::string damaged = "{\"arrays\": [ this is not json";
  // The damaged text is written atomically, as the emulator's own store would write it, so it is a
  // complete file that simply does not parse.
  WriteFileAtomically(
      file, std::span(reinterpret_cast<const std::uint8_t*>(damaged.data()), damaged.size()));

  ::testing::internal::CaptureStderr();
  // A state that does not parse fails the command with kHostErrorIoDevice and writes a message
  // naming the file to stderr.
  EXPECT_EQ(In(kArrayDisk, Vendor(RSCC_OPCODE_IN, RSCC_SUB_GET_SYSTEM_ID, 0, 0, 8), 8).host_error,
            kHostErrorIoDevice);
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find(file.string() + " does not parse"), std::string::npos) << errors;
  // A transaction on the damaged state throws EmulatorStateError, and the file is read back byte
  // for byte to show the emulator did not overwrite it.
  EXPECT_THROW(Change([](EmulatorState&) {}), emulator::EmulatorStateError);
  const auto kept = TryReadFile(file);
  EXPECT_EQ(std::string(kept->begin(), kept->end()), damaged);
}

TEST_F(EmulatedHostTest, TwoProcessesSeeEachOthersSnapshots) {
  EXPECT_TRUE(emulator_.Snapshot().arrays[0].snapshots.empty());  // this process has read the state

  // The child inherits the state root of the fixture and builds a default host, which opens the
  // emulator of that root at each call; it shares nothing with emulator_ but the file.
  const pid_t taker = ::fork();
  if (taker == 0) {
    // Another process, with its own emulator over the same state root.
    EmulatedScsiHost host;
    std::vector<std::uint8_t> reply(8);
    PassThroughResult result;
    const auto first = Vendor(RSCC_OPCODE_OUT, RSCC_SUB_TAKE_REQUEST, 1, 3, 68);
    auto request = TakeRequest(1, "from-child");
    const auto second = Vendor(RSCC_OPCODE_IN, RSCC_SUB_TAKE_REPLY, 1, 3, 8);
    // Both steps of a take under sequence 1 must succeed: the request with GOOD status, then an
    // 8-byte reply.
    const bool ok =
        host.PassThrough(kArrayDisk, {}, {first, DataDirection::kOut, request}, result) == 0 &&
        result.scsi_status == 0 &&
        host.PassThrough(kArrayDisk, {}, {second, DataDirection::kIn, reply}, result) == 0 &&
        result.transferred == 8;
    ::_exit(ok ? 0 : 1);
  }
  // status stays 0 only when the child exited normally with code 0; a failed step or a crash makes
  // it nonzero.
  int status = 0;
  ::waitpid(taker, &status, 0);
  ASSERT_EQ(status, 0);

  // This emulator already read the state before the fork, yet it sees the child's snapshot named
  // "from-child", so every Snapshot reads the state afresh from the file.
  const auto snapshots = emulator_.Snapshot().arrays[0].snapshots;
  ASSERT_EQ(snapshots.size(), 1u);
  EXPECT_EQ(snapshots[0].name, "from-child");
  EXPECT_EQ(Out(kArrayDisk, Vendor(RSCC_OPCODE_OUT, RSCC_SUB_DELETE, snapshots[0].tag, 1, 0), {})
                .result.scsi_status,
            0);

  const pid_t checker = ::fork();
  // The second child reads through CurrentArrayEmulator to confirm that the parent's DELETE
  // reached the shared file.
  if (checker == 0) {
    bool empty = false;
    emulator::CurrentArrayEmulator().Read(
        [&](const EmulatorState& state) { empty = state.arrays[0].snapshots.empty(); });
    ::_exit(empty ? 0 : 1);
  }
  ::waitpid(checker, &status, 0);
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace vosk::scsi
