// The parsers of INQUIRY answers: a well-formed answer fills the record,
// anything short or malformed is refused with a reason, never read past.
#include "vss/disk_description.h"

#include <gtest/gtest.h>

namespace vosk::vss {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(LunInformation, IdentificationDescriptorsKeepTheDevicesOrder) {
  const Bytes page = {0x00, 0x83, 0x00, 20,                                   // header
                      0x01, 0x03, 0x00, 0x08, 1,   2,   3,   4,  5, 6, 7, 8,  // NAA, binary
                      0x02, 0x01, 0x00, 0x04, 'V', 'O', 'S', 'K'};  // T10 vendor id, ASCII
  LunInformation info;
  std::string reason;
  ASSERT_TRUE(ApplyDeviceIdentificationPage(page, info.get(), reason)) << reason;
  const auto& ids = info.get().m_deviceIdDescriptor;
  ASSERT_EQ(ids.m_cIdentifiers, 2u);
  EXPECT_EQ(ids.m_rgIdentifiers[0].m_Type, VDSStorageIdTypeFCPHName);
  EXPECT_EQ(ids.m_rgIdentifiers[0].m_CodeSet, VDSStorageIdCodeSetBinary);
  EXPECT_EQ(ids.m_rgIdentifiers[0].m_cbIdentifier, 8u);
  EXPECT_EQ(ids.m_rgIdentifiers[1].m_Type, VDSStorageIdTypeVendorId);
  EXPECT_EQ(ids.m_rgIdentifiers[1].m_CodeSet, VDSStorageIdCodeSetAscii);
  EXPECT_EQ(ids.m_rgIdentifiers[1].m_rgbIdentifier[3], 'K');

  LunInformation copy = info.Clone();
  EXPECT_TRUE(SameLun(copy.get(), info.get()));
  copy.get().m_deviceIdDescriptor.m_rgIdentifiers[0].m_rgbIdentifier[7] = 9;
  EXPECT_FALSE(SameLun(copy.get(), info.get()));
}

TEST(LunInformation, OnlyTheLogicalUnitsOwnDesignatorsOfKnownTypesAreKept) {
  const Bytes page = {0x00, 0x83, 0x00, 24,                 // header
                      0x61, 0x93, 0x00, 0x04, 0, 0, 0, 1,   // target port's: left out
                      0x0A, 0x03, 0x00, 0x04, 9, 9, 9, 9,   // code set 10: unknown
                      0x01, 0x0A, 0x00, 0x04, 7, 7, 7, 7};  // UUID: no VDS type
  LunInformation info;
  std::string reason;
  ASSERT_TRUE(ApplyDeviceIdentificationPage(page, info.get(), reason)) << reason;
  const auto& ids = info.get().m_deviceIdDescriptor;
  ASSERT_EQ(ids.m_cIdentifiers, 1u);
  EXPECT_EQ(ids.m_rgIdentifiers[0].m_CodeSet, VDSStorageIdCodeSetReserved);
  EXPECT_EQ(ids.m_rgIdentifiers[0].m_Type, VDSStorageIdTypeFCPHName);
  EXPECT_EQ(ids.m_rgIdentifiers[0].m_rgbIdentifier[0], 9);
}

TEST(LunInformation, MalformedAnswersAreRefusedWithAReason) {
  struct Case {
    const char* name;
    bool (*parse)(std::span<const std::uint8_t>, VDS_LUN_INFORMATION&, std::string&);
    Bytes data;
    const char* reason;
  };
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
    LunInformation info;
    std::string reason;
    EXPECT_FALSE(c.parse(c.data, info.get(), reason));
    EXPECT_EQ(reason, c.reason);
  }
}

}  // namespace
}  // namespace vosk::vss
