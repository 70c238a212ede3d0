// The command routines against the scripted device: the CDB and data of
// every command, how replies are read, and what is refused before sending.
#include <gtest/gtest.h>

#include <cstring>

#include "provider/array/rscc_test_fixture.h"

namespace vosk::rscc_testing {
namespace {

class CommandsTest : public ScriptedTest {
 protected:
  // Every test runs on link_ opened here; its opening query is the one sent command the refusal
  // test counts.
  void SetUp() override { OpenLink(); }
};

// Each case scripts one row, runs its routine and verifies before the next, so a mismatch is
// traced to its name. The hex at the end shows the CDB layout: opcode, subcommand, three
// big-endian 32-bit fields from bytes 2, 6 and 10, then two zero bytes. The first field takes the
// object id, LUN or tag, so export of tag 9 on LUN 5 sends 9 then 5.
TEST_F(CommandsTest, EveryCommandSendsItsCdb) {
  struct Case {
    const char* name;
    Row row;
    std::function<std::uint32_t(rscc_link)> call;
  };
  std::uint64_t size = 0;
  std::uint32_t value = 0;
  Bytes buffer(92);
  std::uint32_t room = 92;
  // The task done case expects RSCC_OK because RSCC_TASK_RUNNING is also 0, and a reply echoing
  // the id reads as running. Set snap space sends 1 << 30 as 0x40 in its fourth byte, least
  // significant byte first.
  const Case cases[] = {
      {"get prop",
       Row::In(Cdb(RSCC_OPCODE_IN, RSCC_SUB_GET_PROPERTY, 0x12, 4, 4096), 4096, Bytes(92)),
       [&](rscc_link l) { return RSCC_get_prop(l, 4, 0x12, buffer.data(), &room); }},
      {"get snap space",
       Row::In(Cdb(RSCC_OPCODE_IN, RSCC_SUB_GET_SNAP_SPACE, 0x12, 0, 8), 8, Bytes(8)),
       [&](rscc_link l) { return RSCC_get_snap_space(l, 0x12, &size); }},
      {"get avail snaps",
       Row::In(Cdb(RSCC_OPCODE_IN, RSCC_SUB_GET_AVAIL_SNAPS, 0x12, 0, 4), 4, Bytes(4)),
       [&](rscc_link l) { return RSCC_get_avail_snaps(l, 0x12, &value); }},
      {"sync cache", Row::In(Cdb(RSCC_OPCODE_IN, RSCC_SUB_SYNC_CACHE, 0x12, 4, 4), 4, Bytes(4)),
       [&](rscc_link l) { return RSCC_sync_cache(l, 0x12, &value); }},
      {"task done",
       Row::In(Cdb(RSCC_OPCODE_IN, RSCC_SUB_TASK_DONE, 0x77, 0, 4), 4, {0x77, 0, 0, 0}),
       [&](rscc_link l) { return RSCC_task_done(l, 0x77); }},
      {"export", Row::In(Cdb(RSCC_OPCODE_IN, RSCC_SUB_EXPORT, 9, 5, 4), 4, Bytes(4)),
       [&](rscc_link l) { return RSCC_export_snapshot(l, 5, 9, &value); }},
      {"set snap space",
       Row::Out(Cdb(RSCC_OPCODE_OUT, RSCC_SUB_SET_SNAP_SPACE, 0x12, 0, 8),
                {0, 0, 0, 0x40, 0, 0, 0, 0}),
       [&](rscc_link l) { return RSCC_set_snap_space(l, 0x12, 1ull << 30); }},
      {"delete", Row::Out(Cdb(RSCC_OPCODE_OUT, RSCC_SUB_DELETE, 9, 5, 0)),
       [&](rscc_link l) { return RSCC_delete_snapshot(l, 5, 9); }},
      {"replicate check", Row::Out(Cdb(RSCC_OPCODE_OUT, RSCC_SUB_REPLICATE_CHECK, 9, 5, 0)),
       [&](rscc_link l) { return RSCC_replicate_check(l, 5, 9); }},
      {"replicate delete", Row::Out(Cdb(RSCC_OPCODE_OUT, RSCC_SUB_REPLICATE_DELETE, 9, 5, 0)),
       [&](rscc_link l) { return RSCC_replicate_delete(l, 5, 9); }},
      {"attach address", Row::Out(Cdb(RSCC_OPCODE_ACT, RSCC_SUB_ATTACH_ADDRESS, 0x21, 0, 0)),
       [&](rscc_link l) { return RSCC_attach_address(l, 0x21); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.Expect(c.row);
    EXPECT_EQ(c.call(link_), RSCC_OK);
    host_.Verify();
  }
  // The sync cache CDB for LUN 18, byte for byte.
  EXPECT_EQ(Hex(Cdb(RSCC_OPCODE_IN, RSCC_SUB_SYNC_CACHE, 18, 4, 4)),
            "9A 0A 00 00 00 12 00 00 00 04 00 00 00 04 00 00");
}

// A bad handle is a block whose first word is not the tag, a null pointer, or an address off
// 4-byte alignment. A null result pointer is invalid. Each is refused before any command is built.
TEST_F(CommandsTest, InvalidLinkOrNullResultIsRefusedBeforeSending) {
  std::uint32_t not_a_link[72] = {0xDEADBEEF};
  std::uint32_t value = 0, room = 92;
  std::uint64_t size = 0;
  EXPECT_EQ(RSCC_get_prop(not_a_link, 4, 1, &value, &room), RSCC_E_BAD_HANDLE);
  EXPECT_EQ(RSCC_get_prop(nullptr, 4, 1, &value, &room), RSCC_E_BAD_HANDLE);
  EXPECT_EQ(RSCC_get_prop(link_, 4, 1, nullptr, &room), RSCC_E_INVALID);
  EXPECT_EQ(RSCC_get_snap_space(not_a_link, 1, &size), RSCC_E_BAD_HANDLE);
  EXPECT_EQ(RSCC_get_snap_space(link_, 1, nullptr), RSCC_E_INVALID);
  EXPECT_EQ(RSCC_task_done(not_a_link, 1), RSCC_E_BAD_HANDLE);
  EXPECT_EQ(RSCC_export_snapshot(link_, 1, 1, nullptr), RSCC_E_INVALID);
  EXPECT_EQ(RSCC_delete_snapshot(reinterpret_cast<char*>(link_) + 1, 1, 1), RSCC_E_BAD_HANDLE);
  EXPECT_EQ(host_.sent_paths().size(), 1u);  // only the link's own query
}

// The CDB asks for 4096 bytes whatever the caller's room; a reply is copied only if it fits in
// *room, whose new value is the reply's length.
TEST_F(CommandsTest, PropertyRecordsFitTheRoomOrAreRefused) {
  Bytes buffer(92, 0xCC);
  std::uint32_t room = 92;
  host_.Expect(
      Row::In(Cdb(RSCC_OPCODE_IN, RSCC_SUB_GET_PROPERTY, 1, 4, 4096), 4096, Bytes(92, 0x01)));
  EXPECT_EQ(RSCC_get_prop(link_, 4, 1, buffer.data(), &room), RSCC_OK);
  EXPECT_EQ(room, 92u);

  // room is still 92 here, so a 93-byte reply is one byte too many.
  buffer.assign(92, 0xCC);
  host_.Expect(
      Row::In(Cdb(RSCC_OPCODE_IN, RSCC_SUB_GET_PROPERTY, 1, 4, 4096), 4096, Bytes(93, 0x01)));
  EXPECT_EQ(RSCC_get_prop(link_, 4, 1, buffer.data(), &room), RSCC_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(buffer, Bytes(92, 0xCC));  // untouched

  host_.Expect(
      Row::In(Cdb(RSCC_OPCODE_IN, RSCC_SUB_GET_PROPERTY, 1, 4, 4096), 4096, Bytes(60, 0x01)));
  EXPECT_EQ(RSCC_get_prop(link_, 4, 1, buffer.data(), &room), RSCC_OK);
  EXPECT_EQ(room, 60u);
  EXPECT_EQ(buffer[59], 0x01);
  EXPECT_EQ(buffer[60], 0xCC);  // the bytes behind keep their content

  // Invalid-field sense maps to RSCC_E_INVALID; the call's class 3 and object 2 reach the CDB with
  // the object first.
  host_.Expect(Row::In(Cdb(RSCC_OPCODE_IN, RSCC_SUB_GET_PROPERTY, 2, 3, 4096), 4096, {})
                   .Status(scsi::kScsiStatusCheckCondition, Sense(scsi::kInvalidFieldInCdb)));
  EXPECT_EQ(RSCC_get_prop(link_, 3, 2, buffer.data(), &room), RSCC_E_INVALID);
}

// Snap space takes a short reply, but avail snaps needs all four bytes and otherwise fails,
// leaving count as it was.
TEST_F(CommandsTest, PreparationRepliesAreReadAsSpecified) {
  std::uint64_t size = 99;
  host_.Expect(Row::In(Cdb(RSCC_OPCODE_IN, RSCC_SUB_GET_SNAP_SPACE, 1, 0, 8), 8,
                       {0x00, 0x00, 0x10}));  // short
  // Replies are read with the first byte least significant: 0x10 in the third byte gives 0x10 <<
  // 16 = 0x100000.
  EXPECT_EQ(RSCC_get_snap_space(link_, 1, &size), RSCC_OK);
  EXPECT_EQ(size, 0x100000u);  // the bytes not sent are zero

  std::uint32_t count = 77;
  host_.Expect(Row::In(Cdb(RSCC_OPCODE_IN, RSCC_SUB_GET_AVAIL_SNAPS, 1, 0, 4), 4, {3, 0}));
  EXPECT_EQ(RSCC_get_avail_snaps(link_, 1, &count), RSCC_E_FAILED);
  EXPECT_EQ(count, 77u);
  host_.Expect(Row::In(Cdb(RSCC_OPCODE_IN, RSCC_SUB_GET_AVAIL_SNAPS, 1, 0, 4), 4, {3, 0, 0, 0}));
  EXPECT_EQ(RSCC_get_avail_snaps(link_, 1, &count), RSCC_OK);
  EXPECT_EQ(count, 3u);

  std::uint32_t task = 0;
  host_.Expect(Row::In(Cdb(RSCC_OPCODE_IN, RSCC_SUB_SYNC_CACHE, 1, 4, 4), 4, {0x07, 0, 0, 0}));
  EXPECT_EQ(RSCC_sync_cache(link_, 1, &task), RSCC_OK);
  EXPECT_EQ(task, 7u);

  // A reply echoing task id 7 reads as running, and all zeros as finished.
  host_.Expect(Row::In(Cdb(RSCC_OPCODE_IN, RSCC_SUB_TASK_DONE, 7, 0, 4), 4, {0x07, 0, 0, 0}));
  EXPECT_EQ(RSCC_task_done(link_, 7), 0u);  // still running
  host_.Expect(Row::In(Cdb(RSCC_OPCODE_IN, RSCC_SUB_TASK_DONE, 7, 0, 4), 4, {0, 0, 0, 0}));
  EXPECT_EQ(RSCC_task_done(link_, 7), 1u);  // finished
  host_.Expect(
      Row::In(Cdb(RSCC_OPCODE_IN, RSCC_SUB_TASK_DONE, 7, 0, 4), 4, {})
          .Status(scsi::kScsiStatusCheckCondition, Sense(scsi::kNotReadyManualIntervention)));
  EXPECT_EQ(RSCC_task_done(link_, 7), 0u);  // a failed test reads as running
}

// The request record is 68 bytes, with the LUN in bytes 0 to 3 and the name in the 64 after. The
// 8-byte reply holds the tag, then the task id. Both CDBs carry the same process-wide sequence
// number.
TEST_F(CommandsTest, TakeSnapshotSendsItsRecordAndReadsItsReply) {
  std::uint32_t tag = 0, task = 0;
  // The first call is refused for its null tag pointer, not its empty name, which the cases
  // accept; a 64-character name is one past RSCC_MAX_SNAPSHOT_NAME of 63.
  EXPECT_EQ(RSCC_take_snapshot(link_, 5, "", nullptr, &task), RSCC_E_INVALID);
  EXPECT_EQ(RSCC_take_snapshot(link_, 5, std::string(64, 'n').c_str(), &tag, &task),
            RSCC_E_INVALID);

  Bytes request(68, 0);
  request[0] = 5;
  struct Case {
    const char* name;
    const char* snapshot_name;
    Bytes reply;
    std::uint32_t code;
  };
  const std::string longest(63, 'D');
  const Case cases[] = {
      {"empty name", "", {0x11, 0, 0, 0, 0x22, 0, 0, 0}, RSCC_OK},
      {"name of 63 characters", longest.c_str(), {0x11, 0, 0, 0, 0x22, 0, 0, 0}, RSCC_OK},
      {"reply of 7 bytes", "", {0x11, 0, 0, 0, 0x22, 0, 0}, RSCC_E_FAILED},
  };
  // The sequence number belongs to the process, and this is the only test
  // of the program that takes snapshots: the refusals above used none, so
  // the first request carries 1.
  std::uint32_t next = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes record(68, 0);
    record[0] = 5;
    std::memcpy(record.data() + 4, c.snapshot_name, std::strlen(c.snapshot_name));
    // next rises after every case, the failing 7-byte one included, since each call draws a new
    // number.
    host_.Expect(Row::Out(Cdb(RSCC_OPCODE_OUT, RSCC_SUB_TAKE_REQUEST, next, 3, 68), record));
    host_.Expect(Row::In(Cdb(RSCC_OPCODE_IN, RSCC_SUB_TAKE_REPLY, next, 3, 8), 8, c.reply));
    tag = task = 0;
    EXPECT_EQ(RSCC_take_snapshot(link_, 5, c.snapshot_name, &tag, &task), c.code);
    if (c.code == RSCC_OK) {
      EXPECT_EQ(tag, 0x11u);
      EXPECT_EQ(task, 0x22u);
      EXPECT_EQ(record[67], 0);  // the name field ends with its NUL
    } else {
      // A 7-byte reply fails whole, leaving the tag unwritten though its four bytes arrived.
      EXPECT_EQ(tag, 0u);
    }
    host_.Verify();
    ++next;
  }

  // A failed first step sends no second.
  host_.Expect(Row::Out(Cdb(RSCC_OPCODE_OUT, RSCC_SUB_TAKE_REQUEST, next, 3, 68), request)
                   .Status(scsi::kScsiStatusCheckCondition, Sense(scsi::kInsufficientResources)));
  // Only the request row is scripted, with sequence number 4 after the three cases.
  EXPECT_EQ(RSCC_take_snapshot(link_, 5, "", &tag, &task), RSCC_E_NO_RESOURCES);
}

TEST_F(CommandsTest, ExportReplyMustBeFourBytes) {
  std::uint32_t snapshot_lun = 0xABCD;
  host_.Expect(Row::In(Cdb(RSCC_OPCODE_IN, RSCC_SUB_EXPORT, 9, 5, 4), 4, {0x21, 0}));
  // A two-byte reply fails and leaves snapshot_lun at 0xABCD; the four-byte {0x21, 0, 0, 0} reads
  // as 0x21.
  EXPECT_EQ(RSCC_export_snapshot(link_, 5, 9, &snapshot_lun), RSCC_E_FAILED);
  EXPECT_EQ(snapshot_lun, 0xABCDu);
  host_.Expect(Row::In(Cdb(RSCC_OPCODE_IN, RSCC_SUB_EXPORT, 9, 5, 4), 4, {0x21, 0, 0, 0}));
  EXPECT_EQ(RSCC_export_snapshot(link_, 5, 9, &snapshot_lun), RSCC_OK);
  EXPECT_EQ(snapshot_lun, 0x21u);
}

TEST(ByteOrder, HelpersReadAndWriteBigEndian) {
  const std::uint8_t bytes[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  // These helpers put the most significant byte first, unlike the reply fields read above.
  EXPECT_EQ(read_be32(bytes), 0x01020304u);
  EXPECT_EQ(read_be64(bytes), 0x0102030405060708ull);
  std::uint8_t out[4];
  write_be32(out, 0xA1B2C3D4);
  EXPECT_EQ(Hex(Bytes(out, out + 4)), "A1 B2 C3 D4");
}

}  // namespace
}  // namespace vosk::rscc_testing
