// Copies of LUN information: every block copied, none shared, and a copy
// that the task allocator cuts short at any allocation leaves the source
// whole (ASan sees a shared or twice-released block).
#include "com/lun_information.h"

#include <gtest/gtest.h>

#include <cstring>

#include "com/task_allocator_faults.h"

namespace vosk {
namespace {

// Task memory, because the record's owner frees every text with CoTaskMemFree.
char* TaskText(const char* text) {
  auto* copy = static_cast<char*>(CoTaskMemAlloc(std::strlen(text) + 1));
  std::strcpy(copy, text);
  return copy;
}

// A task-allocated block holding `bytes` in order, for identifier, port and address blocks.
BYTE* TaskBytes(std::initializer_list<BYTE> bytes) {
  auto* block = static_cast<BYTE*>(CoTaskMemAlloc(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), block);
  return block;
}

// A record with every kind of block: four texts, two identifiers, one
// interconnect; 10 allocations in all to copy it.
LunInformation FullRecord() {
  LunInformation record;
  VDS_LUN_INFORMATION& info = record.get();
  info.m_version = VER_VDS_LUN_INFORMATION;
  info.m_bCommandQueueing = TRUE;
  info.m_szVendorId = TaskText("VOSK");
  info.m_szProductId = TaskText("M3100");
  info.m_szProductRevision = TaskText("0001");
  info.m_szSerialNumber = TaskText("SN-42");
  auto& ids = info.m_deviceIdDescriptor;
  ids.m_rgIdentifiers =
      static_cast<VDS_STORAGE_IDENTIFIER*>(CoTaskMemAlloc(2 * sizeof(VDS_STORAGE_IDENTIFIER)));
  ids.m_cIdentifiers = 2;
  // Fields in order: code set, type, byte count, bytes; each count matches the block TaskBytes
  // made.
  ids.m_rgIdentifiers[0] = {VDSStorageIdCodeSetBinary, VDSStorageIdTypeFCPHName, 2,
                            TaskBytes({0x60, 0x01})};
  ids.m_rgIdentifiers[1] = {VDSStorageIdCodeSetBinary, VDSStorageIdTypeVendorSpecific, 3,
                            TaskBytes({1, 2, 3})};
  info.m_rgInterconnects = static_cast<VDS_INTERCONNECT*>(CoTaskMemAlloc(sizeof(VDS_INTERCONNECT)));
  info.m_cInterconnects = 1;
  // Address type, then port size and bytes, then address size and bytes: a 1-byte port {4} and a
  // 3-byte address {0, 1, 2}, whose last byte ExpectFullRecord checks.
  info.m_rgInterconnects[0] = {VDS_IA_SCSI, 1, TaskBytes({4}), 3, TaskBytes({0, 1, 2})};
  return record;
}

// Reads texts, the last byte of the second identifier and the last byte of the address, so a block
// freed or overwritten early shows up here.
void ExpectFullRecord(const VDS_LUN_INFORMATION& info) {
  EXPECT_STREQ(info.m_szVendorId, "VOSK");
  EXPECT_STREQ(info.m_szSerialNumber, "SN-42");
  ASSERT_EQ(info.m_deviceIdDescriptor.m_cIdentifiers, 2u);
  EXPECT_EQ(info.m_deviceIdDescriptor.m_rgIdentifiers[1].m_rgbIdentifier[2], 3);
  ASSERT_EQ(info.m_cInterconnects, 1u);
  EXPECT_EQ(info.m_rgInterconnects[0].m_pbAddress[2], 2);
}

TEST(LunInformation, ACloneSharesNoBlock) {
  const LunInformation source = FullRecord();
  LunInformation copy = source.Clone();
  ExpectFullRecord(copy.get());
  // Distinct pointers show that the vendor text was copied, not shared.
  EXPECT_NE(copy.get().m_szVendorId, source.get().m_szVendorId);
  // Writing into the copy's block must leave the source reading 3.
  copy.get().m_deviceIdDescriptor.m_rgIdentifiers[1].m_rgbIdentifier[2] = 9;
  ExpectFullRecord(source.get());
}

TEST(LunInformation, ACloneCutShortAtAnyAllocationLeavesTheSourceWhole) {
  const LunInformation source = FullRecord();
  // `successes` is the number of allocations allowed before the refusal: 0 fails the first text
  // and 9 fails the address block, so each of the 10 allocations is refused once.
  for (int successes = 0; successes < 10; ++successes) {
    SCOPED_TRACE(successes);
    std::optional<LunInformation> copy;
    {
      com::ScopedTaskAllocatorFailure failure(successes);
      copy = source.TryClone();
      // Exactly one refusal: the copy stops at the first failed allocation and asks for no more.
      EXPECT_EQ(failure.failures(), 1);
    }
    EXPECT_FALSE(copy.has_value());
    ExpectFullRecord(source.get());
  }
  // With all 10 allocations allowed, the clone completes and nothing is refused.
  com::ScopedTaskAllocatorFailure failure(10);
  EXPECT_TRUE(source.TryClone().has_value());
  EXPECT_EQ(failure.failures(), 0);
}

TEST(LunInformation, ACopyCanLeaveTheInterconnectsOut) {
  const LunInformation source = FullRecord();
  VDS_LUN_INFORMATION copy;
  std::memset(&copy, 0, sizeof copy);
  // kLeaveOut leaves the zeroed interconnect array null and its count zero.
  ASSERT_TRUE(CopyLunInformation(copy, source.get(), Interconnects::kLeaveOut));
  EXPECT_EQ(copy.m_cInterconnects, 0u);
  EXPECT_EQ(copy.m_rgInterconnects, nullptr);
  EXPECT_STREQ(copy.m_szProductRevision, "0001");
  // Source and destination are one record: the copy is built before that record's blocks are
  // freed, so the texts survive.
  ASSERT_TRUE(CopyLunInformation(copy, copy, Interconnects::kLeaveOut));  // onto itself
  EXPECT_STREQ(copy.m_szProductRevision, "0001");
  FreeLunInformation(copy);
  // FreeLunInformation clears the pointers and counts it released.
  EXPECT_EQ(copy.m_szVendorId, nullptr);
  EXPECT_EQ(copy.m_deviceIdDescriptor.m_cIdentifiers, 0u);
}

}  // namespace
}  // namespace vosk
