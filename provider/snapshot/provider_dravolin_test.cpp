// The DravolinVss build names its snapshots from the clock.
#include "provider/snapshot/testing/provider_fixture.h"

namespace vosk::provider_testing {
namespace {

TEST_F(ProviderTest, DravolinSnapshotsAreNamedFromTheSecond) {
  AddArray(kArrayA, "Vosk-A", false, 2);
  World([](emulator::EmulatorState& state) {
    for (auto& lun : state.FindArray(kArrayA)->luns) lun.snap_space = 1 << 30;
  });
  TestLun first, second;
  Describe(first, kArrayA, 1);
  Describe(second, kArrayA, 2);
  clock_.now_seconds = 0;
  PrepareSet({&first, &second});
  ASSERT_EQ(set_->CommitSnapshots(kSetId), S_OK);
  const auto snapshots = ArrayState().FindArray(kArrayA)->snapshots;
  ASSERT_EQ(snapshots.size(), 2u);
  EXPECT_EQ(snapshots[0].name, "Dravolin-3B9ACA26");
  EXPECT_EQ(snapshots[1].name, "Dravolin-3B9ACA26");              // the same second, the same name
  EXPECT_FALSE(std::filesystem::exists(drive_ / "VoskVss.log"));  // an untraced build
}

}  // namespace
}  // namespace vosk::provider_testing
