/*
 * Tests the world setup in three ways. A table of inputs must each be refused with a given message
 * fragment. World wide names must stay distinct for LUNs whose array and LUN ids share their
 * low-order bits. Host LUNs and disk numbers must be picked and reused as paths come and go. Each
 * refusal case runs on a fresh World(), so no case sees another's changes.
 */
#include "emulator/world_setup.h"

#include <gtest/gtest.h>

#include <set>

#include "emulator/lun_identity.h"

namespace vosk::emulator {
namespace {

// Hex renders this id as "0xA1", which the duplicate-array message below expects.
constexpr std::uint64_t kSystemId = 0xA1;

// One array with volume group 1 of 100 MiB and one LUN, id 1 from the array's counter. The LUN is
// visible at adapter 0, bus 0, target 0, LUN 0 and so holds disk number 0.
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
  // Defaulted ids draw the next free one, so the missing group, long name or reused world wide
  // name is the only reason for refusal.
  const LunDefinition in_missing_group = definition(std::nullopt, 9);
  const LunDefinition duplicate = definition(1, 1);
  LunDefinition long_name = definition(std::nullopt, 1);
  long_name.vd_name = std::string(32, 'n');
  LunDefinition same_identity = definition(std::nullopt, 1);
  // Relies on World() giving LUN 1 the same world wide name on each call, so the fresh world in
  // the loop already holds it.
  same_identity.wwn = World().FindArray(kSystemId)->FindLun(1)->wwn;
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
         // Position 0/0/0/0 is World()'s LUN path, so this collides.
         AddForeignDisk(s, {0, 0, 0, 0}, "ATA", "X");
       },
       "adapter 0 bus 0 target 0 LUN 0 is already taken"},
      {"a world wide name in use", [&](EmulatorState& s) { AddLun(s, same_identity); },
       "the world wide name is LUN 1 of array 0xa1's already"},
      {"vendor with a tab",
       [](EmulatorState& s) {
         // The vendor is 4 characters, within 8, so only the tab causes the refusal.
         AddForeignDisk(s, {1, 0, 0, {}}, "AT\tA", "X");
       },
       "vendor 'AT\tA' is not up to 8 printable ASCII characters"},
      {"product past its field",
       [](EmulatorState& s) {
         AddForeignDisk(s, {1, 0, 0, {}}, "ATA", std::string(17, 'p'));
       },
       "is not up to 16 printable ASCII characters"},
      {"product with a byte past ASCII",
       [](EmulatorState& s) {
         // These eight bytes fit in 16; the two bytes above 0x7E are what is refused.
         AddForeignDisk(s, {1, 0, 0, {}}, "ATA", "LOCAL \xc3\xa9");
       },
       "is not up to 16 printable ASCII characters"},
      {"path to a missing LUN",
       [](EmulatorState& s) {
         AddLunPath(s, kSystemId, 5, {1, 0, 0, {}});
       },
       "has no LUN 5"},
  };
  // Only std::invalid_argument is caught. Any other exception escapes and fails the test, and no
  // exception at all is reported as "accepted".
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

// Identities the make's first formula gave alike: one NAA company id, one
// identity each, and the unit serial number that follows it.
TEST(WorldSetup, NoTwoLunsOfAHostShareAnIdentity) {
  EmulatorState state;
  // The two system ids agree in their low 24 bits, and LUN ids 1 and 0x100001 agree in their low
  // 20, so the three identities can differ only through higher bits.
  for (const std::uint64_t system_id : {0x1122334455667788ull, 0xAA00000000667788ull}) {
    AddArray(state, {system_id, "A", false, {}});
    AddVolumeGroup(state, system_id, 1, 100);
  }
  LunDefinition lun;
  // One definition is reused with only system_id and id changing. With no position set, these LUNs
  // get no paths.
  lun.volume_group = 1;
  const std::pair<std::uint64_t, std::uint32_t> luns[] = {
      {0x1122334455667788ull, 1}, {0xAA00000000667788ull, 1}, {0x1122334455667788ull, 0x100001}};
  std::set<std::uint64_t> identities;
  for (const auto& [system_id, id] : luns) {
    lun.system_id = system_id;
    lun.id = id;
    AddLun(state, lun);
    const std::uint64_t wwn = state.FindArray(system_id)->FindLun(id)->wwn;
    EXPECT_EQ(wwn >> 36, kArrayNaaPrefix >> 36) << std::hex << wwn;  // NAA 5, the make's company
    identities.insert(wwn);
  }
  // Three distinct values in the set mean no two LUNs got the same world wide name.
  EXPECT_EQ(identities.size(), 3u);
  EXPECT_EQ(SerialForWwn(0x5001C00008800001ull), "5001C00008800001");
}

TEST(WorldSetup, PathsTakeTheLowestFreeNumbers) {
  EmulatorState state = World();
  // Adapter 2 doesn't exist yet, so PlacePath creates it; this path takes disk number 1.
  AddLunPath(state, kSystemId, 1, {2, 0, 3, std::nullopt});  // a second path, on a new adapter
  // LUN 0 at adapter 0, bus 0, target 0 is World()'s, so the defaulted LUN becomes 1.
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
