// COM memory and strings as the platform documents them: the task
// allocator's zero-sized and freed-null cases, and BSTRs, whose length is
// their own and may hold zeros.
#include <string>

#include "contract/contract_world.h"
#include "vosk_platform.h"

namespace vosk::contract {
namespace {

TEST(TaskMemory, AllocatesEvenZeroBytesAndFreesNull) {
  void* empty = CoTaskMemAlloc(0);
  EXPECT_NE(empty, nullptr);
  CoTaskMemFree(empty);
  CoTaskMemFree(nullptr);
  auto* block = static_cast<unsigned char*>(CoTaskMemAlloc(64));
  ASSERT_NE(block, nullptr);
  block[63] = 0x5A;
  block = static_cast<unsigned char*>(CoTaskMemRealloc(block, 4096));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[63], 0x5A);
  CoTaskMemFree(block);
}

TEST(Bstr, LengthIsStoredAndMayHoldZeros) {
  const wchar_t with_zero[] = {L'a', L'\0', L'b'};
  BSTR counted = SysAllocStringLen(with_zero, 3);
  ASSERT_NE(counted, nullptr);
  EXPECT_EQ(SysStringLen(counted), 3u);
  EXPECT_EQ(std::wstring(counted, 3), std::wstring(with_zero, 3));
  EXPECT_EQ(counted[3], L'\0') << "terminated after its length";
  SysFreeString(counted);

  BSTR up_to_zero = SysAllocString(with_zero);
  ASSERT_NE(up_to_zero, nullptr);
  EXPECT_EQ(SysStringLen(up_to_zero), 1u);
  SysFreeString(up_to_zero);

  BSTR uninitialised = SysAllocStringLen(nullptr, 5);
  ASSERT_NE(uninitialised, nullptr);
  EXPECT_EQ(SysStringLen(uninitialised), 5u);
  SysFreeString(uninitialised);

  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  SysFreeString(nullptr);
}

}  // namespace
}  // namespace vosk::contract
