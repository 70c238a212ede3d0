#include "emulator/state_json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "emulator/world_setup.h"

namespace vosk::emulator {
namespace {

constexpr std::uint64_t kSystemId = 0xA1;

std::string WorldText() {
  EmulatorState state;
  AddArray(state, {kSystemId, "A", false, {}});
  AddVolumeGroup(state, kSystemId, 1, 100);
  LunDefinition lun;
  lun.system_id = kSystemId;
  lun.volume_group = 1;
  lun.position = HostPosition{0, 0, 0, 0};
  AddLun(state, lun);
  return StateToJson(state);
}

TEST(StateJson, WhatIsWrittenIsReadBackUnchanged) {
  const std::string text = WorldText();
  EXPECT_EQ(StateToJson(StateFromJson(text)), text);
}

TEST(StateJson, NumbersOutOfTheirFieldsRangeAreRefused) {
  struct Case {
    const char* pointer;
    nlohmann::json value;
    const char* message;
  };
  const Case cases[] = {
      {"/arrays/0/luns/0/size_mib", 4294967296ull,
       "/arrays/0/luns/0/size_mib: 4294967296 is out of range for its field"},
      {"/arrays/0/luns/0/avail_snaps", -1, "/arrays/0/luns/0/avail_snaps: -1 is out of range"},
      {"/paths/0/bus", 256, "/paths/0/bus: 256 is out of range"},
      {"/arrays/0/volume_groups/0/size_mib", 1.5,
       "/arrays/0/volume_groups/0/size_mib: 1.5 is not a whole number"},
      {"/commands", 1e30, "/commands: 1e+30 is not a whole number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pointer);
    nlohmann::json state = nlohmann::json::parse(WorldText());
    state[nlohmann::json::json_pointer(c.pointer)] = c.value;
    try {
      StateFromJson(state.dump());
      ADD_FAILURE() << "accepted";
    } catch (const StateFormatError& error) {
      EXPECT_EQ(std::string(error.what()).find(c.message), 0u) << error.what();
    }
  }
}

}  // namespace
}  // namespace vosk::emulator
