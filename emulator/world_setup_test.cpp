#include "emulator/world_setup.h"

#include <gtest/gtest.h>

namespace vosk::emulator {
namespace {

constexpr std::uint64_t kSystemId = 0xA1;

EmulatorState World() {
  EmulatorState state;
  AddArray(state, {kSystemId, "A", false, {}});
  AddVolumeGroup(state, kSystemId, 1, 100);
  LunDefinition lun;
  lun.system_id = kSystemId;
  lun.volume_group = 1;
  lun.position = HostPosition{0, 0, 0, 0};
  AddLun(state, lun);
  return state;
}

TEST(WorldSetup, RefusesWhatCannotBeWithAMessage) {
  struct Case {
    const char* name;
    std::function<void(EmulatorState&)> change;
    const char* message;
  };
  auto definition = [](std::optional<std::uint32_t> id, std::uint32_t group) {
    LunDefinition lun;
    lun.system_id = kSystemId;
    lun.id = id;
    lun.volume_group = group;
    return lun;
  };
  const LunDefinition in_missing_group = definition(std::nullopt, 9);
  const LunDefinition duplicate = definition(1, 1);
  LunDefinition long_name = definition(std::nullopt, 1);
  long_name.vd_name = std::string(32, 'n');
  const Case cases[] = {
      {"second array with one id",
       [](EmulatorState& s) {
         AddArray(s, {kSystemId, "B", false, {}});
       },
       "an array with system id 0xA1 exists already"},
      {"array name of 32",
       [](EmulatorState& s) {
         AddArray(s, {2, std::string(32, 'x'), false, {}});
       },
       "is longer than 31 characters"},
      {"unknown array", [](EmulatorState& s) { AddVolumeGroup(s, 7, 1, 1); },
       "no array has system id 0x7"},
      {"LUN in a missing group", [&](EmulatorState& s) { AddLun(s, in_missing_group); },
       "has no volume group 9"},
      {"LUN id twice", [&](EmulatorState& s) { AddLun(s, duplicate); }, "LUN 1 exists already"},
      {"virtual disk name of 32", [&](EmulatorState& s) { AddLun(s, long_name); },
       "is longer than 31"},
      {"taken host position",
       [](EmulatorState& s) {
         AddForeignDisk(s, {0, 0, 0, 0}, "ATA", "X");
       },
       "adapter 0 bus 0 target 0 LUN 0 is already taken"},
      {"path to a missing LUN",
       [](EmulatorState& s) {
         AddLunPath(s, kSystemId, 5, {1, 0, 0, {}});
       },
       "has no LUN 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmulatorState state = World();
    try {
      c.change(state);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

TEST(WorldSetup, PathsTakeTheLowestFreeNumbers) {
  EmulatorState state = World();
  AddLunPath(state, kSystemId, 1, {2, 0, 3, std::nullopt});  // a second path, on a new adapter
  AddForeignDisk(state, {0, 0, 0, std::nullopt}, "ATA", "X");
  ASSERT_EQ(state.paths.size(), 3u);
  EXPECT_EQ(state.paths[1].disk_number, 1u);
  EXPECT_NE(state.FindAdapter(2), nullptr);
  EXPECT_EQ(state.paths[2].lun, 1u);
  state.paths.erase(state.paths.begin() + 1);  // disk 1 goes
  EXPECT_EQ(state.FreeDiskNumber(), 1u);       // and its number is reused
}

}  // namespace
}  // namespace vosk::emulator
