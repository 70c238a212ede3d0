// The stored schedules as they are: a reader that must not guess tells a
// missing value, one of another size and a record apart, while the dialog's
// reader makes the zero record or the value's first 24 bytes of them.
#include "client/schedule/schedule_store.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/scoped_state_root.h"
#include "unique_hkey.h"

namespace vosk::client {
namespace {

constexpr const wchar_t* kVolume = L"\\\\?\\Volume{00000000-0000-0000-0000-000000000001}\\";

void StoreRaw(const std::vector<std::uint8_t>& bytes) {
  UniqueHkey key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kClientRegistryKey, 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key.out(), nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key.get(), kVolume, 0, REG_BINARY, bytes.data(),
                           static_cast<DWORD>(bytes.size())),
            ERROR_SUCCESS);
}

TEST(ScheduleStore, AReaderThatMustNotGuessSeesTheValueAsItIs) {
  const ScopedStateRoot root;
  EXPECT_EQ(ReadStoredSchedule(kVolume).state, StoredSchedule::State::kNone);

  std::vector<std::uint8_t> short_value(12, 0);
  short_value[0] = 1;
  StoreRaw(short_value);
  const StoredSchedule wrong = ReadStoredSchedule(kVolume);
  EXPECT_EQ(wrong.state, StoredSchedule::State::kWrongSize);
  EXPECT_EQ(wrong.size, 12u);
  EXPECT_EQ(ReadScheduleSettings(kVolume).enabled, 1) << "the dialog reads what there is";

  const ScheduleSettings unknown_kind{1, 7, 0, 0, 1800};
  ASSERT_TRUE(WriteScheduleSettings(kVolume, unknown_kind));
  const StoredSchedule stored = ReadStoredSchedule(kVolume);
  EXPECT_EQ(stored.state, StoredSchedule::State::kStored);
  EXPECT_EQ(stored.settings, unknown_kind);
}

}  // namespace
}  // namespace vosk::client
