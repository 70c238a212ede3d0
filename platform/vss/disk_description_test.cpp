// The parsers of INQUIRY answers: a well-formed answer fills the record,
// anything short or malformed is refused with a reason, never read past.
#include "vss/disk_description.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vosk::vss {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(LunInformation, IdentificationDescriptorsKeepTheDevicesOrder) {
  // The page length 20 covers two designators of (4 + 8) and (4 + 4) bytes. Byte 0 carries code
  // sets 1 then 2, and byte 1 carries types 3 then 1 with association 0.
  const Bytes page = {0x00, 0x83, 0x00, 20,                                   // header
                      0x01, 0x03, 0x00, 0x08, 1,   2,   3,   4,  5, 6, 7, 8,  // NAA, binary
                      0x02, 0x01, 0x00, 0x04, 'V', 'O', 'S', 'K'};  // T10 vendor id, ASCII
  LunInformation info;
  std::string reason;
  ASSERT_TRUE(ApplyDeviceIdentificationPage(page, info.get(), reason)) << reason;
  const auto& ids = info.get().m_deviceIdDescriptor;
  ASSERT_EQ(ids.m_cIdentifiers, 2u);
  // The parser casts the type bits straight to the VDS enumeration, so type 3 arrives as
  // VDSStorageIdTypeFCPHName.
  EXPECT_EQ(ids.m_rgIdentifiers[0].m_Type, VDSStorageIdTypeFCPHName);
  EXPECT_EQ(ids.m_rgIdentifiers[0].m_CodeSet, VDSStorageIdCodeSetBinary);
  EXPECT_EQ(ids.m_rgIdentifiers[0].m_cbIdentifier, 8u);
  EXPECT_EQ(ids.m_rgIdentifiers[1].m_Type, VDSStorageIdTypeVendorId);
  EXPECT_EQ(ids.m_rgIdentifiers[1].m_CodeSet, VDSStorageIdCodeSetAscii);
  // This is the last byte of the 4-byte ASCII body.
  EXPECT_EQ(ids.m_rgIdentifiers[1].m_rgbIdentifier[3], 'K');

  // The last expectation holds only when the copy owns its identifier bytes, so changing byte 7
  // there leaves the original alone.
  LunInformation copy = info.Clone();
  EXPECT_TRUE(SameLun(copy.get(), info.get()));
  copy.get().m_deviceIdDescriptor.m_rgIdentifiers[0].m_rgbIdentifier[7] = 9;
  EXPECT_FALSE(SameLun(copy.get(), info.get()));
}

TEST(LunInformation, OnlyTheLogicalUnitsOwnDesignatorsOfKnownTypesAreKept) {
  // The page length 24 covers three designators of 4 + 4 bytes each.
  const Bytes page = {0x00, 0x83, 0x00, 24,                 // header
                      0x61, 0x93, 0x00, 0x04, 0, 0, 0, 1,   // target port's: left out
                      0x0A, 0x03, 0x00, 0x04, 9, 9, 9, 9,   // code set 10: unknown
                      0x01, 0x0A, 0x00, 0x04, 7, 7, 7, 7};  // UUID: no VDS type
  LunInformation info;
  std::string reason;
  ASSERT_TRUE(ApplyDeviceIdentificationPage(page, info.get(), reason)) << reason;
  const auto& ids = info.get().m_deviceIdDescriptor;
  ASSERT_EQ(ids.m_cIdentifiers, 1u);
  // Code set 0x0A is above UTF-8, so the designator is kept with a reserved code set rather than
  // dropped.
  EXPECT_EQ(ids.m_rgIdentifiers[0].m_CodeSet, VDSStorageIdCodeSetReserved);
  EXPECT_EQ(ids.m_rgIdentifiers[0].m_Type, VDSStorageIdTypeFCPHName);
  EXPECT_EQ(ids.m_rgIdentifiers[0].m_rgbIdentifier[0], 9);
}

// One disk whose identification page is longer than a first INQUIRY of
// 255 bytes takes; every answer is cut at the allocation length.
class LongPageHost final : public scsi::ScsiHost {
 public:
  // 37 designators of 8 bytes make 296, so the page with its header is 300 bytes, past the first
  // 255.
  static constexpr int kDesignators = 37;  // 296 bytes of designators

  std::uint32_t OpenAdapter(std::uint32_t, std::unique_ptr<scsi::ScsiAdapter>&) override {
    return scsi::kHostErrorFileNotFound;
  }
  std::uint32_t GetDiskAddress(std::uint32_t number, std::string& path, std::uint32_t& adapter,
                               scsi::ScsiAddress& address) override {
    if (number != 0) return scsi::kHostErrorFileNotFound;
    path = "disk0";
    adapter = 0;
    address = {};
    return 0;
  }
  std::uint32_t PassThrough(const std::string&, const scsi::ScsiAddress&,
                            const scsi::PassThroughRequest& request,
                            scsi::PassThroughResult& result) override {
    Bytes answer;
    // With bit 0 of byte 1 clear, this is standard INQUIRY: 36 spaces with device type 0, which
    // trim to empty texts.
    if ((request.cdb[1] & 1) == 0) {
      answer.assign(36, ' ');
      answer[0] = 0;
    } else if (request.cdb[2] == 0x00) {
      // The supported-pages list holds only 0x00 and 0x83, so the serial page is never asked.
      answer = {0, 0x00, 0, 2, 0x00, 0x83};
    } else {
      // 0x01 0x28 is 296, the total of the designators.
      answer = {0, 0x83, 0x01, 0x28};
      for (int i = 0; i < kDesignators; ++i) {
        answer.insert(answer.end(),
                      {0x01, 0x00, 0x00, 0x04, 0, 0, 0, static_cast<std::uint8_t>(i)});
      }
    }
    // The allocation length from CDB bytes 3 and 4 cuts the answer, as a device would.
    const std::size_t room = static_cast<std::size_t>(request.cdb[3]) << 8 | request.cdb[4];
    answer.resize(std::min({answer.size(), room, request.data.size()}));
    std::copy(answer.begin(), answer.end(), request.data.begin());
    result.scsi_status = 0;
    result.transferred = static_cast<std::uint32_t>(answer.size());
    return 0;
  }
};

TEST(LunInformation, AVpdPageLongerThanTheFirstAnswerIsReadWhole) {
  LongPageHost host;
  const std::vector<HostDisk> disks = DescribeHostDisks(host);
  ASSERT_EQ(disks.size(), 1u);
  ASSERT_TRUE(disks[0].described) << disks[0].reason;
  const auto& ids = disks[0].info.get().m_deviceIdDescriptor;
  // The first ask gets 255 bytes; the header's 300 is larger, so a second ask for 300 brings the
  // last designator, whose value is 36.
  ASSERT_EQ(ids.m_cIdentifiers, static_cast<ULONG>(LongPageHost::kDesignators));
  EXPECT_EQ(ids.m_rgIdentifiers[LongPageHost::kDesignators - 1].m_rgbIdentifier[3],
            LongPageHost::kDesignators - 1);
}

TEST(LunInformation, MalformedAnswersAreRefusedWithAReason) {
  struct Case {
    const char* name;
    bool (*parse)(std::span<const std::uint8_t>, VDS_LUN_INFORMATION&, std::string&);
    Bytes data;
    const char* reason;
  };
  // Two traces: {0, 0x83, 0, 12, 1, 3, 0, 8} claims 12 bytes after the header but holds 4; {0,
  // 0x83, 0, 2, 1, 3} has a body of 2, too short for a designator header.
  const Case cases[] = {
      {"standard data cut short", ApplyStandardInquiry, Bytes(35, ' '),
       "standard INQUIRY data of 35 bytes, fewer than 36"},
      {"serial page of another code",
       ApplySerialNumberPage,
       {0, 0x81, 0, 0},
       "VPD page 0x80 is malformed"},
      {"serial longer than the page",
       ApplySerialNumberPage,
       {0, 0x80, 0, 9, 'a'},
       "VPD page 0x80 claims 9 bytes but holds 1"},
      {"identification page too short",
       ApplyDeviceIdentificationPage,
       {0, 0x83},
       "VPD page 0x83 is malformed"},
      {"page longer than the answer",
       ApplyDeviceIdentificationPage,
       {0, 0x83, 0, 12, 1, 3, 0, 8},
       "VPD page 0x83 claims 12 bytes but holds 4"},
      {"designator past the page",
       ApplyDeviceIdentificationPage,
       {0, 0x83, 0, 6, 1, 3, 0, 8, 1, 2},
       "a designator runs past the end of VPD page 0x83"},
      {"designator header cut",
       ApplyDeviceIdentificationPage,
       {0, 0x83, 0, 2, 1, 3},
       "a designator header runs past the end of VPD page 0x83"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh record, so nothing allocated by one case reaches the next.
    LunInformation info;
    std::string reason;
    EXPECT_FALSE(c.parse(c.data, info.get(), reason));
    EXPECT_EQ(reason, c.reason);
  }
}

}  // namespace
}  // namespace vosk::vss
