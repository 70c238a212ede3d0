// A fixture for the library's scripted tests: the scripted host in place of
// the process's host, and a link to a scripted array.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "provider/array/rscc.h"
#include "provider/array/scripted_host.h"

namespace vosk::rscc_testing {

inline constexpr char kDevicePath[] = "\\\\.\\physicaldrive3";

// A descriptor of the device at kDevicePath, bus 1, target 2, LUN 3.
inline std::vector<std::uint8_t> Descriptor(std::uint64_t system_id = 0) {
  std::vector<std::uint8_t> desc(RSCC_DESC_SIZE, 0);
  std::memcpy(desc.data(), &system_id, 8);
  std::memcpy(desc.data() + RSCC_DESC_PATH, kDevicePath, sizeof kDevicePath - 1);
  const std::uint32_t bus = 1, target = 2, lun = 3;
  std::memcpy(desc.data() + RSCC_DESC_BUS, &bus, 4);
  std::memcpy(desc.data() + RSCC_DESC_TARGET, &target, 4);
  std::memcpy(desc.data() + RSCC_DESC_LUN, &lun, 4);
  return desc;
}

inline Bytes SubsystemProp(const char* name, std::uint32_t flags) {
  Bytes prop(RSCC_SUBSYSTEM_PROP_SIZE, 0);
  std::memcpy(prop.data() + RSCC_SUBSYSTEM_PROP_NAME, name, std::strlen(name));
  std::memcpy(prop.data() + RSCC_SUBSYSTEM_PROP_FLAGS, &flags, 4);
  return prop;
}

class ScriptedTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (link_ != nullptr) {
      EXPECT_EQ(RSCC_close(link_), RSCC_OK);
    }
    host_.Verify();
  }

  // Opens link_ to the scripted array; the property query is the first row.
  void OpenLink() {
    host_.Expect(Row::In(Cdb(RSCC_OPCODE_IN, RSCC_SUB_GET_PROPERTY, 0, 0, 4096), 4096,
                         SubsystemProp("Vosk-A", 0)));
    const auto desc = Descriptor(0x1122334455667788);
    ASSERT_EQ(RSCC_open_link(desc.data(), nullptr, &link_), RSCC_OK);
  }

  ScriptedScsiHost host_;
  scsi::ScopedScsiHostOverride override_{host_};
  rscc_link link_ = nullptr;
};

}  // namespace vosk::rscc_testing
