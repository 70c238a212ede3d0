/*
 * Checks the JSON state form against an independent JSON library. A written state must read back
 * and rewrite to identical text, and the reader must accept reordered, respaced, incomplete and
 * extended files. Texts with quotes, control bytes and multibyte UTF-8 must survive both parsers,
 * and each kind of bad value must be refused with a message that starts with its path. Every test
 * starts from the text WorldText builds, edited through nlohmann::json so the edits do not rely on
 * the code under test.
 */
#include "emulator/state_json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "emulator/world_setup.h"

namespace vosk::emulator {
namespace {

constexpr std::uint64_t kSystemId = 0xA1;

// One array holding a volume group and a LUN given host position 0/0/0; the refusal cases edit
// values under /arrays/0/luns/0 and /paths/0, so this world must contain both.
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
  // Reading and then rewriting must give identical text, which also requires the writer's layout
  // to depend only on the state.
  EXPECT_EQ(StateToJson(StateFromJson(text)), text);
}

// Files written by earlier versions hold the same members in another order
// and spacing, and may lack members added since.
TEST(StateJson, AnyOrderSpacingAndMissingMembersAreRead) {
  const std::string text = WorldText();
  nlohmann::json reordered = nlohmann::json::parse(text);  // sorts the members by name
  // The removed member must come back as Array's default, the added pair must be read in, and the
  // unknown top-level member, a list holding a double, must be ignored.
  reordered["arrays"][0].erase("next_task");
  reordered["arrays"][0]["pending_takes"] = {{5, {{"task", 9}, {"tag", 2}}}};
  reordered["a member of a later version"] = {1.5, "x"};
  const EmulatorState state = StateFromJson(reordered.dump());
  ASSERT_EQ(state.arrays.size(), 1u);
  EXPECT_EQ(state.arrays[0].next_task, Array{}.next_task);
  EXPECT_EQ(state.arrays[0].pending_takes.at(5).task, 9u);
  EXPECT_EQ(state.arrays[0].pending_takes.at(5).tag, 2u);
  EXPECT_EQ(state.arrays[0].luns.size(), 1u);
}

TEST(StateJson, TextsKeepEveryCharacterAndOnlyUtf8IsWritten) {
  EmulatorState state;
  Snapshot snapshot;
  // Quote, backslash, tab and bell need escapes; the rest is multibyte UTF-8 that must pass
  // through unchanged.
  snapshot.name = "quote \" backslash \\ tab \t bell \x07 \xC3\xA9t\xC3\xA9 \xE2\x82\xAC";
  state.arrays.push_back({});
  state.arrays[0].snapshots.push_back(snapshot);
  const std::string text = StateToJson(state);
  EXPECT_EQ(nlohmann::json::parse(text)["arrays"][0]["snapshots"][0]["name"], snapshot.name);
  EXPECT_EQ(StateFromJson(text).arrays[0].snapshots[0].name, snapshot.name);

  // Bytes that are not valid UTF-8 make writing throw.
  state.arrays[0].snapshots[0].name = "\xFF\xFE";
  EXPECT_THROW(StateToJson(state), StateFormatError);
}

TEST(StateJson, NumbersOutOfTheirFieldsRangeAreRefused) {
  struct Case {
    const char* pointer;
    nlohmann::json value;
    const char* message;
  };
  // Each message is matched as a prefix of the thrown text, so some stop before the reason's last
  // words.
  const Case cases[] = {
      {"/arrays/0/luns/0/size_mib", 4294967296ull,
       "/arrays/0/luns/0/size_mib: 4294967296 is out of range for its field"},
      {"/arrays/0/luns/0/avail_snaps", -1, "/arrays/0/luns/0/avail_snaps: -1 is out of range"},
      {"/paths/0/bus", 256, "/paths/0/bus: 256 is out of range"},
      {"/arrays/0/volume_groups/0/size_mib", 1.5,
       "/arrays/0/volume_groups/0/size_mib: 1.5 is not a whole number"},
      {"/next_fault_id", 1e30, "/next_fault_id: 1e+30 is not a whole number"},
      {"/paths/0/disk_number", "0", "/paths/0/disk_number: \"0\" is not a number"},
      {"/paths/0/foreign", 0, "/paths/0/foreign: 0 is not true or false"},
      {"/arrays/0/luns", nlohmann::json::object(), "/arrays/0/luns: {} is not a list"},
      {"/arrays/0/timing", 7, "/arrays/0/timing: 7 is not an object"},
      {"/arrays/0/name", nullptr, "/arrays/0/name: null is not a text"},
      {"/arrays/0/pending_takes", {{1}}, "/arrays/0/pending_takes/0: [1] is not a [key, value]"},
      {"/faults", {{{"kind", "slow"}}}, "/faults/0/kind: \"slow\" is not a known kind"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pointer);
    nlohmann::json state = nlohmann::json::parse(WorldText());
    // Each case starts from a fresh world and replaces exactly one value at a JSON pointer.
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
