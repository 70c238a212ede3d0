// The transport: status and sense mapping, resends on unit attention, data
// lengths, and host errors, against the scripted device.
#include <gtest/gtest.h>

#include <string>

#include "provider/array/rscc_test_fixture.h"

namespace vosk::rscc_testing {
namespace {

// Each case gives a status, a sense key byte, ASC and ASCQ, and the code they must map to,
// covering every table row and several near misses.
TEST(MapStatus, EveryRowOfTheTableAndTheRowsThatGiveSixInEitherSenseFormat) {
  struct Case {
    const char* name;
    std::uint8_t status;
    std::uint8_t key_byte, asc, ascq;
    std::uint32_t code;
  };
  const Case cases[] = {
      {"GOOD whatever the sense", 0x00, 0x05, 0x24, 0x00, RSCC_OK},
      {"NOT READY 04/03", 0x02, 0x02, 0x04, 0x03, RSCC_E_NOT_READY},
      {"ILLEGAL REQUEST 1A/00", 0x02, 0x05, 0x1A, 0x00, RSCC_E_INVALID},
      {"ILLEGAL REQUEST 20/00", 0x02, 0x05, 0x20, 0x00, RSCC_E_UNSUPPORTED},
      {"ILLEGAL REQUEST 24/00", 0x02, 0x05, 0x24, 0x00, RSCC_E_INVALID},
      {"ILLEGAL REQUEST 26/00", 0x02, 0x05, 0x26, 0x00, RSCC_E_INVALID},
      {"ILLEGAL REQUEST 26/01", 0x02, 0x05, 0x26, 0x01, RSCC_E_INVALID},
      {"ILLEGAL REQUEST 26/02", 0x02, 0x05, 0x26, 0x02, RSCC_E_BAD_VALUE},
      {"UNIT ATTENTION 3F/0E", 0x02, 0x06, 0x3F, 0x0E, RSCC_E_RETRY},
      {"ABORTED COMMAND 55/03", 0x02, 0x0B, 0x55, 0x03, RSCC_E_NO_RESOURCES},
      {"TASK ABORTED without sense", 0x40, 0x00, 0x00, 0x00, RSCC_E_ABORTED},
      {"UNIT ATTENTION 29/00", 0x02, 0x06, 0x29, 0x00, RSCC_E_FAILED},
      {"sense key with the ILI flag", 0x02, 0x25, 0x24, 0x00, RSCC_E_FAILED},
      {"sense key with the filemark flag", 0x02, 0x85, 0x20, 0x00, RSCC_E_FAILED},
      {"NOT READY 04/01", 0x02, 0x02, 0x04, 0x01, RSCC_E_FAILED},
      {"CHECK CONDITION without sense", 0x02, 0x00, 0x00, 0x00, RSCC_E_FAILED},
      {"TASK ABORTED with sense", 0x40, 0x05, 0x24, 0x00, RSCC_E_FAILED},
      {"BUSY", 0x08, 0x00, 0x00, 0x00, RSCC_E_FAILED},
      {"RESERVATION CONFLICT", 0x18, 0x00, 0x00, 0x00, RSCC_E_FAILED},
  };
  // Each condition in fixed format, current and deferred, and in
  // descriptor format, current and deferred: one code for all four.
  for (const Case& c : cases) {
    // 0x70 and 0x71 are the fixed formats, current and deferred; 0x72 and 0x73 are the descriptor
    // formats.
    for (const std::uint8_t format : {0x70, 0x71, 0x72, 0x73}) {
      SCOPED_TRACE(std::string(c.name) + ", response code " + std::to_string(format));
      std::uint8_t sense[32] = {format};
      // In fixed format the key is at byte 2 and ASC/ASCQ at 12/13; an additional length of 10 at
      // byte 7 places those bytes inside the sense. Descriptor format keeps them at bytes 1 to 3.
      if (format < 0x72) {
        sense[2] = c.key_byte;
        sense[7] = 10;
        sense[12] = c.asc;
        sense[13] = c.ascq;
      } else {
        sense[1] = c.key_byte;
        sense[2] = c.asc;
        sense[3] = c.ascq;
      }
      // The ILI and filemark cases set a flag bit beside key 05, so the whole key byte no longer
      // matches a table row and they give RSCC_E_FAILED. TASK ABORTED with sense fails too,
      // because its table row expects zero key, ASC and ASCQ.
      EXPECT_EQ(RSCC_map_status(c.status, sense), c.code);
    }
  }
  // Without sense the fields read as zero, and CHECK CONDITION with zeros matches no row.
  EXPECT_EQ(RSCC_map_status(0x02, nullptr), RSCC_E_FAILED);
}

class TransportTest : public ScriptedTest {
 protected:
  // Opening the link sends the property query first; that is the first entry in sent_paths.
  void SetUp() override { OpenLink(); }

  std::uint32_t SendIn(const Bytes& cdb, std::uint32_t& length, Bytes& reply) {
    // The reply is filled with 0xAA so bytes the send leaves untouched stay visible.
    reply.assign(length, 0xAA);
    return RSCC_send_in(link_, cdb.data(), 16, reply.data(), &length);
  }

  const Bytes system_id_cdb_ = Cdb(RSCC_OPCODE_IN, RSCC_SUB_GET_SYSTEM_ID, 0, 0, 8);
};

TEST_F(TransportTest, ShortReplyWithGoodStatusIsSuccessWithItsLength) {
  // The row expects 8 bytes requested but answers only 3.
  host_.Expect(Row::In(system_id_cdb_, 8, {1, 2, 3}));
  std::uint32_t length = 8;
  Bytes reply;
  EXPECT_EQ(SendIn(system_id_cdb_, length, reply), RSCC_OK);
  EXPECT_EQ(length, 3u);
  // Only the 3 bytes that arrived are copied; the rest keep their fill.
  EXPECT_EQ(reply, (Bytes{1, 2, 3, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}));
  EXPECT_EQ(host_.sent_paths().back(), kDevicePath);
}

TEST_F(TransportTest, CheckConditionStillReportsTheBytesTransferred) {
  host_.Expect(Row::In(system_id_cdb_, 8, {9, 9})
                   .Status(scsi::kScsiStatusCheckCondition, Sense(scsi::kInvalidFieldInCdb)));
  std::uint32_t length = 8;
  Bytes reply;
  // The sense maps to RSCC_E_INVALID, yet the 2 bytes that arrived are still counted in length.
  EXPECT_EQ(SendIn(system_id_cdb_, length, reply), RSCC_E_INVALID);
  EXPECT_EQ(length, 2u);
}

TEST_F(TransportTest, UnitAttentionForChangedLunsIsSentAgainAndOtherAttentionsAreNot) {
  // The first answer is unit attention 3F/0E, which Send retries; the second answer succeeds.
  host_.Expect(Row::In(system_id_cdb_, 8, {})
                   .Status(scsi::kScsiStatusCheckCondition, Sense(scsi::kReportedLunsDataChanged)));
  host_.Expect(Row::In(system_id_cdb_, 8, {1, 2, 3, 4, 5, 6, 7, 8}));
  std::uint32_t length = 8;
  Bytes reply;
  EXPECT_EQ(SendIn(system_id_cdb_, length, reply), RSCC_OK);
  EXPECT_EQ(length, 8u);
  // Three paths: the link's property query plus the two sends of the same command.
  EXPECT_EQ(host_.sent_paths().size(), 3u);  // the link's query and two sends

  // Unit attention 29/00 is not in the table, so it is sent once and fails.
  host_.Expect(Row::In(system_id_cdb_, 8, {})
                   .Status(scsi::kScsiStatusCheckCondition, Sense({0x06, 0x29, 0x00})));
  EXPECT_EQ(SendIn(system_id_cdb_, length, reply), RSCC_E_FAILED);
  EXPECT_EQ(host_.sent_paths().size(), 4u);
}

TEST_F(TransportTest, UnitAttentionThatNeverEndsGivesUpAfterSixteenSends) {
  // Sixteen answers of 3F/0E exhaust the send limit; a seventeenth send would find no row and fail
  // the test.
  for (int i = 0; i < 16; ++i) {
    host_.Expect(
        Row::Out(Cdb(RSCC_OPCODE_ACT, RSCC_SUB_ATTACH_ADDRESS, 5, 0, 0))
            .Status(scsi::kScsiStatusCheckCondition, Sense(scsi::kReportedLunsDataChanged)));
  }
  EXPECT_EQ(RSCC_attach_address(link_, 5), RSCC_E_FAILED);
}

TEST_F(TransportTest, HostErrorsPassThroughAndOversizedDataIsRefused) {
  host_.Expect(Row::In(system_id_cdb_, 8, {}).HostError(1117));
  std::uint32_t length = 8;
  Bytes reply;
  // A host error is returned as the code, and length keeps its request because the device never
  // answered.
  EXPECT_EQ(SendIn(system_id_cdb_, length, reply), 1117u);
  EXPECT_EQ(length, 8u);  // nothing was transferred

  const Bytes big(65537, 0);
  const Bytes cdb = Cdb(RSCC_OPCODE_OUT, RSCC_SUB_SET_SNAP_SPACE, 1, 0, 65537);
  // 65537 bytes is one more than the data-out buffer holds, so the call is refused before any
  // send, since no row is scripted for it.
  EXPECT_EQ(RSCC_send_out(link_, cdb.data(), 16, big.data(), 65537), RSCC_E_INVALID);
  host_.Expect(
      Row::Out(Cdb(RSCC_OPCODE_OUT, RSCC_SUB_SET_SNAP_SPACE, 1, 0, 65536), Bytes(65536, 0)));
  const Bytes largest_cdb = Cdb(RSCC_OPCODE_OUT, RSCC_SUB_SET_SNAP_SPACE, 1, 0, 65536);
  // Exactly 65536 bytes is accepted and sent in full.
  EXPECT_EQ(RSCC_send_out(link_, largest_cdb.data(), 16, big.data(), 65536), RSCC_OK);
}

TEST_F(TransportTest, HostWithoutMemoryForTheTransferBufferGivesCodeFive) {
  // The row makes the scripted host throw bad_alloc, which Send turns into RSCC_E_NO_RESOURCES for
  // both directions.
  host_.Expect(Row::In(system_id_cdb_, 8, {}).OutOfMemory());
  std::uint32_t length = 8;
  Bytes reply;
  EXPECT_EQ(SendIn(system_id_cdb_, length, reply), RSCC_E_NO_RESOURCES);
  EXPECT_EQ(length, 8u);  // nothing was transferred
  host_.Expect(Row::Out(Cdb(RSCC_OPCODE_ACT, RSCC_SUB_ATTACH_ADDRESS, 5, 0, 0)).OutOfMemory());
  EXPECT_EQ(RSCC_attach_address(link_, 5), RSCC_E_NO_RESOURCES);
}

}  // namespace
}  // namespace vosk::rscc_testing
