// Discovery, the list, and links against the scripted host.
#include <gtest/gtest.h>

#include <cstring>

#include "provider/array/rscc_test_fixture.h"

namespace vosk::rscc_testing {
namespace {

const Bytes kDiskInquiry = {0x00, 0x00, 0x05, 0x02};
const Bytes kSystemId = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};

// Builds the device path the tests give each disk number, for example 5 gives \\.\physicaldrive5,
// so the expected paths match the ones handed to the scripted host.
std::string DiskPath(int number) { return "\\\\.\\physicaldrive" + std::to_string(number); }

class DiscoveryTest : public ScriptedTest {
 protected:
  // Closes the list before the base TearDown closes the link and checks that every scripted row
  // was sent, so a leftover list handle is reported even when the script itself passed.
  void TearDown() override {
    if (list_ != nullptr) {
      EXPECT_EQ(RSCC_close(list_), RSCC_OK);
    }
    ScriptedTest::TearDown();
  }

  // The array answers the system id command once more.
  void ExpectSystemId(Bytes reply = kSystemId) {
    // Each call scripts one more system id exchange: an 8-byte data-in command whose reply
    // defaults to kSystemId, used by discovery in the order the disks are found.
    host_.Expect(
        Row::In(Cdb(RSCC_OPCODE_IN, RSCC_SUB_GET_SYSTEM_ID, 0, 0, 8), 8, std::move(reply)));
  }

  // Discovers into list_, which the test owns until TearDown closes it.
  std::uint32_t Discover() { return RSCC_discover_ex(0, &list_); }

  std::vector<Bytes> Walk() {
    std::vector<Bytes> descs;
    Bytes desc(RSCC_DESC_SIZE);
    std::uint32_t room = RSCC_DESC_SIZE;
    // RSCC_enum_next rewrites room, so it is reset to a full descriptor before each call; the walk
    // ends at the first code other than RSCC_OK, which past the last entry is RSCC_E_INVALID.
    while (RSCC_enum_next(list_, desc.data(), &room) == RSCC_OK) {
      descs.push_back(desc);
      room = RSCC_DESC_SIZE;
    }
    return descs;
  }

  // The list header holds the handle tag at byte 0, the big-endian byte count of its entries at
  // byte 4 and the cursor at byte 8.
  std::uint32_t DescLen() const { return read_be32(static_cast<std::uint8_t*>(list_) + 4); }

  // Copied in host order, so the expected values below show that the library turns the array's 8
  // reply bytes into a native integer.
  static std::uint64_t SystemIdOf(const Bytes& desc) {
    std::uint64_t id;
    std::memcpy(&id, desc.data(), 8);
    return id;
  }
  static std::string PathOf(const Bytes& desc) {
    // Reads the path as a NUL-terminated string from its field in the descriptor.
    return reinterpret_cast<const char*>(desc.data() + RSCC_DESC_PATH);
  }

  rscc_list list_ = nullptr;
};

TEST_F(DiscoveryTest, NoAdapterGivesAnEmptyList) {
  ASSERT_EQ(Discover(), RSCC_OK);
  EXPECT_EQ(DescLen(), 0u);
  Bytes desc(RSCC_DESC_SIZE);
  std::uint32_t room = RSCC_DESC_SIZE;
  EXPECT_EQ(RSCC_enum_next(list_, desc.data(), &room), RSCC_E_INVALID);
  // With no adapter 0 the scan makes one failed open and stops; asking for the list with no place
  // to put it is refused.
  EXPECT_EQ(host_.adapter_opens(), 1);
  EXPECT_EQ(RSCC_discover_ex(0, nullptr), RSCC_E_INVALID);
}

TEST_F(DiscoveryTest, ListsArrayDevicesInScanOrderWithTheirEntryLayout) {
  // Adapter 0 has two disk-like devices and one device with a one-byte inquiry; the test expects
  // only disks 5 and 7, at the two disk-like addresses, to reach the system id stage.
  host_.AddAdapter(0, {{{0, 1, 0}, kDiskInquiry}, {{0, 2, 0}, {0x05}}, {{0, 3, 0}, kDiskInquiry}});
  host_.AddAdapter(1, {}, /*inquiry_error=*/1117);  // skipped, the scan goes on
  host_.AddAdapter(2, {{{1, 0, 7}, kDiskInquiry}, {{0, 9, 0}, kDiskInquiry}});
  host_.AddAdapter(4, {{{0, 0, 0}, kDiskInquiry}});  // after the gap at 3: never scanned
  // Disk 10 belongs to adapter 4, which is never opened, so it yields no system id command.
  host_.AddDisk(5, DiskPath(5), 0, {0, 1, 0});
  host_.AddDisk(7, DiskPath(7), 0, {0, 3, 0});
  host_.AddDisk(9, DiskPath(9), 2, {1, 0, 7});
  host_.AddDisk(10, DiskPath(10), 4, {0, 0, 0});
  // adapter 2's device 0/9/0 has no disk: skipped.
  ExpectSystemId();
  // The three scripted replies go to disks 5, 7 and 9 in that order; the short one for disk 7
  // keeps it out of the list.
  ExpectSystemId({0, 0, 0, 0, 0, 0, 0});  // 7 bytes: not the array
  ExpectSystemId({0x01, 0, 0, 0, 0, 0, 0, 0xFF});

  ASSERT_EQ(Discover(), RSCC_OK);
  EXPECT_EQ(host_.adapter_opens(), 4);   // 0, 1, 2 and the missing 3
  // Disk numbers are queried 0 through 127 whether or not an adapter holds them.
  EXPECT_EQ(host_.disk_queries(), 128);  // every disk number asked once
  // Two entries of 288 bytes each; the first starts at byte 12, after the 12-byte header, and the
  // second at 12 + 288 = 300.
  EXPECT_EQ(DescLen(), 2u * 288u);
  const auto* list = static_cast<std::uint8_t*>(list_);
  std::uint32_t tag, cursor;
  std::memcpy(&tag, list, 4);
  std::memcpy(&cursor, list + 8, 4);
  EXPECT_EQ(tag, RSCC_HANDLE_TAG);
  EXPECT_EQ(cursor, 0u);
  EXPECT_EQ(Hex(Bytes(list + 12, list + 20)), "00 00 00 00 09 00 01 18");
  EXPECT_EQ(Hex(Bytes(list + 300, list + 308)), "00 00 00 01 09 00 01 18");

  const auto descs = Walk();
  ASSERT_EQ(descs.size(), 2u);
  EXPECT_EQ(SystemIdOf(descs[0]), 0x1122334455667788u);  // first byte most significant
  EXPECT_EQ(PathOf(descs[0]), DiskPath(5));
  EXPECT_EQ(SystemIdOf(descs[1]), 0x01000000000000FFu);
  EXPECT_EQ(PathOf(descs[1]), DiskPath(9));
  std::uint32_t bus, target, lun;
  // The descriptor keeps bus, target and LUN as 4-byte values at bytes 268, 272 and 276, copied
  // from the disk's address 1/0/7.
  std::memcpy(&bus, descs[1].data() + 268, 4);
  std::memcpy(&target, descs[1].data() + 272, 4);
  std::memcpy(&lun, descs[1].data() + 276, 4);
  EXPECT_EQ(bus, 1u);
  EXPECT_EQ(target, 0u);
  EXPECT_EQ(lun, 7u);
  EXPECT_EQ(host_.sent_paths(), (std::vector<std::string>{DiskPath(5), DiskPath(7), DiskPath(9)}));
}

TEST_F(DiscoveryTest, LunOverTwoAdaptersGivesTwoEntriesWithOneSystemId) {
  // The same address on two adapters gives two disks and two system id exchanges, both answering
  // the same id.
  host_.AddAdapter(0, {{{0, 0, 1}, kDiskInquiry}});
  host_.AddAdapter(1, {{{0, 0, 1}, kDiskInquiry}});
  host_.AddDisk(0, DiskPath(0), 0, {0, 0, 1});
  host_.AddDisk(1, DiskPath(1), 1, {0, 0, 1});
  ExpectSystemId();
  ExpectSystemId();
  ASSERT_EQ(Discover(), RSCC_OK);
  const auto descs = Walk();
  ASSERT_EQ(descs.size(), 2u);
  EXPECT_EQ(SystemIdOf(descs[0]), SystemIdOf(descs[1]));
  EXPECT_NE(PathOf(descs[0]), PathOf(descs[1]));
}

TEST_F(DiscoveryTest, TooLittleRoomLeavesTheCursorWhereItWas) {
  host_.AddAdapter(0, {{{0, 0, 0}, kDiskInquiry}});
  host_.AddDisk(0, DiskPath(0), 0, {0, 0, 0});
  ExpectSystemId();
  ASSERT_EQ(Discover(), RSCC_OK);
  Bytes desc(RSCC_DESC_SIZE);
  // 279 bytes is one short of what an entry needs; the failed call and the null-buffer call must
  // both leave the cursor on the first entry.
  std::uint32_t room = 279;
  EXPECT_EQ(RSCC_enum_next(list_, desc.data(), &room), RSCC_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(RSCC_enum_next(list_, nullptr, &room), RSCC_E_INVALID);
  room = 280;
  EXPECT_EQ(RSCC_enum_next(list_, desc.data(), &room), RSCC_OK);
  // On success room is set to the bytes written.
  EXPECT_EQ(room, 280u);
  EXPECT_EQ(RSCC_enum_next(list_, desc.data(), &room), RSCC_E_INVALID);  // the end
}

TEST_F(DiscoveryTest, ListHoldsAtMost113Entries) {
  std::vector<vosk::scsi::InquiryRecord> devices;
  // 114 disks but only 113 system id rows: a send for the 114th would find no row and fail the
  // test, so the list must stop at 113 without asking it.
  for (std::uint8_t i = 0; i < 114; ++i) {
    devices.push_back({{0, i, 0}, kDiskInquiry});
    host_.AddDisk(i, DiskPath(i), 0, {0, i, 0});
  }
  host_.AddAdapter(0, devices);
  for (int i = 0; i < 113; ++i) ExpectSystemId();
  ASSERT_EQ(Discover(), RSCC_OK);
  EXPECT_EQ(DescLen(), 113u * 288u);
  EXPECT_EQ(Walk().size(), 113u);
}

TEST_F(DiscoveryTest, PathWithoutRoomForItsNulIsLeftOut) {
  host_.AddAdapter(0, {{{0, 0, 0}, kDiskInquiry}});
  // A 260-character path has no room for its terminating NUL, so the disk is dropped before any
  // system id command is sent, as none is scripted.
  host_.AddDisk(0, std::string(260, 'p'), 0, {0, 0, 0});
  ASSERT_EQ(Discover(), RSCC_OK);
  EXPECT_EQ(DescLen(), 0u);
}

TEST_F(DiscoveryTest, CloseChecksTheHandle) {
  // A block whose first word is not the handle tag is refused, and the check reads only that word.
  std::uint32_t block[4] = {0x12345678};
  EXPECT_EQ(RSCC_close(nullptr), RSCC_E_BAD_HANDLE);
  EXPECT_EQ(RSCC_close(block), RSCC_E_BAD_HANDLE);
  EXPECT_EQ(block[0], 0x12345678u);  // nothing freed or cleared
}

TEST_F(DiscoveryTest, OpenLinkNeedsASixtyFourByteSubsystemRecord) {
  const auto desc = Descriptor(0x42);
  Bytes prop(64, 0xEE);
  // The link starts non-null so the test can see a failed open write nullptr into it.
  rscc_link link = reinterpret_cast<rscc_link>(0x1);

  // A 63-byte reply is one byte short of the subsystem record: the open fails and prop keeps its
  // 0xEE fill.
  host_.Expect(Row::In(Cdb(RSCC_OPCODE_IN, RSCC_SUB_GET_PROPERTY, 0, 0, 4096), 4096, Bytes(63)));
  EXPECT_EQ(RSCC_open_link(desc.data(), prop.data(), &link), RSCC_E_FAILED);
  EXPECT_EQ(link, nullptr);
  EXPECT_EQ(prop, Bytes(64, 0xEE));

  host_.Expect(
      Row::In(Cdb(RSCC_OPCODE_IN, RSCC_SUB_GET_PROPERTY, 0, 0, 4096), 4096, {}).HostError(2));
  // A host error from the pass-through is returned unchanged as the open's code.
  EXPECT_EQ(RSCC_open_link(desc.data(), prop.data(), &link), 2u);
  EXPECT_EQ(RSCC_open_link(nullptr, prop.data(), &link), RSCC_E_INVALID);

  host_.Expect(Row::In(Cdb(RSCC_OPCODE_IN, RSCC_SUB_GET_PROPERTY, 0, 0, 4096), 4096,
                       SubsystemProp("Vosk-A", 0x01000000)));
  ASSERT_EQ(RSCC_open_link(desc.data(), prop.data(), &link), RSCC_OK);
  // A full reply fills prop, with the name at byte 4 of the record.
  EXPECT_STREQ(reinterpret_cast<const char*>(prop.data() + 4), "Vosk-A");
  EXPECT_EQ(host_.sent_paths().back(), kDevicePath);
  EXPECT_EQ(RSCC_close(link), RSCC_OK);
}

}  // namespace
}  // namespace vosk::rscc_testing
