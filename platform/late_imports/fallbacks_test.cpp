/*
 * Checks the two fallbacks that need no system: the 64-bit tick count against a table of readings,
 * including wraps and stale readings, and the freeing of a shadow copy's texts member by member.
 */
#include "late_imports/fallbacks.h"

#include <gtest/gtest.h>

#include <cwchar>

namespace vosk::late_imports {
namespace {

// In the wrapped row, 5 - 0xFFFFFFF0 is 0x15 modulo 2^32, so the value is 0xFFFFFFF0 + 0x15 =
// 0x100000005. In the last row, 0x7FFFFFFF sits one below the 0x80000000 limit and still counts as
// ahead.
TEST(ExtendTickCount, CountsTheWrapsOfThe32BitCountAndNeverGoesBack) {
  // Each row starts from the last value `last` and reads `now`.
  const struct {
    const char* name;
    std::uint64_t last;
    std::uint32_t now;
    std::uint64_t value;
  } rows[] = {
      {"first reading", 0, 1000, 1000},
      {"later", 1000, 5000, 5000},
      {"the same", 5000, 5000, 5000},
      {"wrapped", 0xFFFFFFF0ull, 5, 0x100000005ull},
      {"wrapped again", 0x1FFFFFFFFull, 0, 0x200000000ull},
      {"older than the last value", 0x100000010ull, 5, 0x100000010ull},
      {"older across the wrap", 0x100000005ull, 0xFFFFFFF0u, 0x100000005ull},
      {"24 days ahead", 1000, 1000 + 0x7FFFFFFFu, 1000 + 0x7FFFFFFFull},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row gets a fresh atomic so rows do not feed one another, and both the answer and the
    // stored last value must match.
    std::atomic<std::uint64_t> last{row.last};
    EXPECT_EQ(ExtendTickCount(row.now, last), row.value);
    EXPECT_EQ(last.load(), row.value);
  }
}

// Texts are copied with the task allocator because FreeSnapshotPropertiesByHand hands them back
// with CoTaskMemFree.
wchar_t* TaskText(const wchar_t* text) {
  const std::size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
  auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
  std::wmemcpy(copy, text, std::wcslen(text) + 1);
  return copy;
}

TEST(FreeSnapshotPropertiesByHand, ClearsEveryTextAndLeavesTheRest) {
  VSS_SNAPSHOT_PROP properties{};
  properties.m_lSnapshotsCount = 2;
  properties.m_pwszSnapshotDeviceObject = TaskText(L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume9");
  properties.m_pwszOriginalVolumeName = TaskText(L"\\\\?\\Volume{1}\\");
  properties.m_pwszOriginatingMachine = TaskText(L"server");
  properties.m_pwszServiceMachine = TaskText(L"server");
  properties.m_pwszExposedPath = TaskText(L"C:\\exposed\\");
  FreeSnapshotPropertiesByHand(&properties);
  EXPECT_EQ(properties.m_pwszSnapshotDeviceObject, nullptr);
  EXPECT_EQ(properties.m_pwszOriginalVolumeName, nullptr);
  EXPECT_EQ(properties.m_pwszOriginatingMachine, nullptr);
  EXPECT_EQ(properties.m_pwszServiceMachine, nullptr);
  // m_pwszExposedName was never set and must still come back null.
  EXPECT_EQ(properties.m_pwszExposedName, nullptr);
  EXPECT_EQ(properties.m_pwszExposedPath, nullptr);
  // Members other than the six texts are left as they were.
  EXPECT_EQ(properties.m_lSnapshotsCount, 2);
  // A second call on the cleared record, and a call with null, must both return quietly.
  FreeSnapshotPropertiesByHand(&properties);
  FreeSnapshotPropertiesByHand(nullptr);
}

}  // namespace
}  // namespace vosk::late_imports
