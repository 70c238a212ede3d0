// The emulated disks judged by sg3_utils, a SCSI toolkit nobody here
// wrote: its decoders read the emulator's INQUIRY data, VPD pages and sense
// data, taken through the emulated host as an initiator takes them, and
// must decode every field as the emulator meant it, with no warning.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "emulator/array_emulator.h"
#include "emulator/emulated_host.h"
#include "emulator/emulator_store.h"
#include "emulator/world_setup.h"
#include "protocol/scsi_standard.h"
#include "protocol/sense.h"
#include "testing/scoped_state_root.h"

namespace vosk::emulator {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The array's system id. The device identification page echoes it as 11 22 33 44 55 66 77 88, and
// it also seeds the LUN's world wide name (see the naa expectation below).
constexpr std::uint64_t kSystemId = 0x1122334455667788;
// Windows device paths, with the backslashes escaped for C++. The tests expect the foreign disk to
// answer with disk number 1, as its expected name 0x5000c50000000001 shows.
const std::string kArrayDisk = "\\\\.\\physicaldrive0";
const std::string kForeignDisk = "\\\\.\\physicaldrive1";

// status stays -1 when the shell cannot be started or the command does not exit normally.
struct Decoded {
  int status = -1;
  std::string output;  // standard output and error
};

// Every test starts from the same world: one array with one volume group, one 2048 MiB LUN, and
// one disk of another make. Replies come through host_ as an initiator gets them, are written as
// hex files under root_, and go to sg3_utils decoders, whose output Judge searches.
class Sg3UtilsJudgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // command -v fails if any of the three tools is missing. A fatal failure in SetUp skips the
    // test body, so a missing package shows up as one clear failure.
    ASSERT_EQ(Decode("command -v sg_inq sg_vpd sg_decode_sense >/dev/null").status, 0)
        << "sg3-utils is not installed: scripts/install-deps linux";
    emulator_.Transact([](EmulatorState& state) {
      AddArray(state, {kSystemId, "Vosk-A", true, {}});
      AddVolumeGroup(state, kSystemId, 1, 10240);
      LunDefinition lun;
      lun.system_id = kSystemId;
      lun.volume_group = 1;
      lun.size_mib = 2048;
      lun.position = HostPosition{0, 0, 0, 0};
      AddLun(state, lun);
      AddForeignDisk(state, {0, 0, 1, 0}, "ATA", "LOCAL DISK");
      return true;
    });
  }

  // The data-in reply, through the host, to `cdb` with room for `room`.
  Bytes In(const std::string& disk, Bytes cdb, std::size_t room) {
    // The buffer offers `room` bytes, but the CDB's allocation length decides how many arrive, so
    // the reply is cut back to what was transferred; otherwise the zero tail would be decoded too.
    Bytes data(room, 0);
    scsi::PassThroughResult result;
    EXPECT_EQ(host_.PassThrough(disk, {}, {cdb, scsi::DataDirection::kIn, data}, result), 0u);
    EXPECT_EQ(result.scsi_status, scsi::kScsiStatusGood);
    data.resize(result.transferred);
    return data;
  }

  // Each byte becomes two lowercase hex digits and a space, the text form --inhex reads. files_
  // gives every dump its own name within a test.
  std::string HexFile(const Bytes& bytes) {
    const auto path = root_.path() / ("hex-" + std::to_string(files_++));
    std::ofstream file(path);
    for (const std::uint8_t byte : bytes) {
      char text[4];
      std::snprintf(text, sizeof text, "%02x ", byte);
      file << text;
    }
    return path.string();
  }

  static Decoded Decode(const std::string& command) {
    Decoded decoded;
    // Runs through the shell, with standard error folded into the pipe so that warnings on it are
    // searched too.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return decoded;
    std::array<char, 512> chunk;
    while (std::fgets(chunk.data(), chunk.size(), pipe) != nullptr) decoded.output += chunk.data();
    const int status = ::pclose(pipe);
    decoded.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return decoded;
  }

  // Runs `command`, which must end well, warn of nothing and print each of
  // `fields`.
  void Judge(const std::string& command, const std::vector<std::string>& fields) {
    SCOPED_TRACE(command);
    const Decoded decoded = Decode(command);
    EXPECT_EQ(decoded.status, 0) << decoded.output;
    // The fragments drop their first letter so they match either case, e.g. "Warning" and
    // "warning", "Error:" and "error:".
    for (const char* warning : {"arning", ">>>", "nexpected", "rror:"}) {
      EXPECT_EQ(decoded.output.find(warning), std::string::npos) << decoded.output;
    }
    for (const std::string& field : fields) {
      EXPECT_NE(decoded.output.find(field), std::string::npos) << "no '" << field << "' in:\n"
                                                               << decoded.output;
    }
  }

  // Members are built in declaration order: the state root exists before the store made under its
  // path, and the emulator exists before the host built from it.
  ScopedStateRoot root_;
  ArrayEmulator emulator_{MakeFileStore(root_.path())};
  EmulatedScsiHost host_{emulator_};
  int files_ = 0;
};

TEST_F(Sg3UtilsJudgeTest, StandardInquiryAtEveryAllocationLength) {
  // Vendor and product are padded with spaces to 8 and 16 bytes, because StandardInquiryData fills
  // the data with spaces before copying the names in.
  const struct {
    const std::string& disk;
    const char* vendor;
    const char* product;
  } disks[] = {{kArrayDisk, "VOSK    ", "VSTOR ARRAY     "},
               {kForeignDisk, "ATA     ", "LOCAL DISK      "}};
  for (const auto& disk : disks) {
    // 5 reaches the additional length byte, 8 the flags byte with CmdQue, and 36 the whole
    // standard data; 96 and 255 ask for more than there is.
    for (const std::uint8_t allocation : {5, 8, 36, 96, 255}) {
      SCOPED_TRACE(disk.disk + " with room for " + std::to_string(allocation));
      // Byte 4 holds the allocation length, and byte 3, its high byte, stays 0; the host buffer
      // always offers 255 bytes.
      const Bytes data = In(disk.disk, {scsi::kOpcodeInquiry, 0, 0, 0, allocation, 0}, 255);
      ASSERT_EQ(data.size(), std::min<std::size_t>(allocation, 36));
      // "length=36" is expected even at 5 bytes, because byte 4 says 31 bytes follow it.
      std::vector<std::string> fields = {"PQual=0  PDT=0",   "version=0x05  [SPC-3]",
                                         "NormACA=0",        "Resp_data_format=2",
                                         "length=36 (0x24)", "Peripheral device type: disk"};
      if (allocation >= 8) fields.push_back("CmdQue=1");
      if (allocation >= 36) {
        fields.push_back(std::string("Vendor identification: ") + disk.vendor);
        fields.push_back(std::string("Product identification: ") + disk.product);
        fields.push_back("Product revision level: 0100");
      }
      Judge("sg_inq --inhex=" + HexFile(data), fields);
    }
  }
}

TEST_F(Sg3UtilsJudgeTest, EveryVitalProductDataPage) {
  // Each page is requested with 255 bytes of allocation and of room, enough for the whole page.
  auto page = [&](const std::string& disk, std::uint8_t code) {
    return HexFile(In(disk, {scsi::kOpcodeInquiry, scsi::kInquiryEvpd, code, 0, 255, 0}, 255));
  };
  // Worked: the system id folded to 16 bits is 0x7788 ^ 0x5566 ^ 0x3344 ^ 0x1122 = 0x0088. Shifted
  // left by 20 this gives 0x8800000, LUN id 1 fills the low bits, and the prefix
  // 0x5001C00000000000 makes 0x5001C00008800001, as long as no other LUN already has that name.
  const std::string naa = "0x5001c00008800001";
  Judge("sg_vpd --inhex=" + page(kArrayDisk, scsi::kVpdSupportedPages),
        {"Supported VPD pages", "Unit serial number", "Device identification"});
  Judge("sg_vpd --inhex=" + page(kArrayDisk, scsi::kVpdUnitSerialNumber),
        {"Unit serial number: 5001C00008800001"});
  Judge("sg_vpd --inhex=" + page(kArrayDisk, scsi::kVpdDeviceIdentification),
        {"Addressed logical unit:", "designator type: NAA,  code set: Binary", naa,
         "designator type: vendor specific [0x0],  code set: Binary",
         "11 22 33 44 55 66 77 88  00 00 00 01"});
  Judge("sg_vpd --inhex=" + page(kForeignDisk, scsi::kVpdDeviceIdentification),
        {"designator type: NAA,  code set: Binary", "0x5000c50000000001"});
  Judge("sg_vpd --inhex=" + page(kForeignDisk, scsi::kVpdUnitSerialNumber),
        {"Unit serial number: 5000C50000000001"});
}

// Every sense the emulator answers with, in both formats, and the sense of
// the faults the sweeps inject.
TEST_F(Sg3UtilsJudgeTest, EverySenseDecodesToItsKeyAndCode) {
  // Each code is decoded in fixed format (18 bytes) and in descriptor format (8 bytes), the
  // lengths that sb_len must show.
  const struct {
    scsi::SenseCode code;
    const char* key;
    const char* meaning;
  } codes[] = {
      {scsi::kNotReadyManualIntervention, "Not Ready",
       "Logical unit not ready, manual intervention required"},
      {scsi::kParameterListLengthError, "Illegal Request", "Parameter list length error"},
      {scsi::kInvalidCommandOperationCode, "Illegal Request", "Invalid command operation code"},
      {scsi::kInvalidFieldInCdb, "Illegal Request", "Invalid field in cdb"},
      {scsi::kInvalidFieldInParameterList, "Illegal Request", "Invalid field in parameter list"},
      {scsi::kParameterNotSupported, "Illegal Request", "Parameter not supported"},
      {scsi::kParameterValueInvalid, "Illegal Request", "Parameter value invalid"},
      {scsi::kReportedLunsDataChanged, "Unit Attention", "Reported luns data has changed"},
      {scsi::kInsufficientResources, "Aborted Command", "Insufficient resources"},
      {scsi::kSavingParametersNotSupported, "Illegal Request", "Saving parameters not supported"},
      {scsi::kNoSense, "No Sense", "No additional sense information"},
  };
  for (const auto& c : codes) {
    const auto fixed = scsi::FixedSense(c.code);
    const auto descriptor = scsi::DescriptorSense(c.code);
    Judge("sg_decode_sense -v -f " + HexFile({fixed.begin(), fixed.end()}),
          {"Fixed format, current; Sense key: " + std::string(c.key),
           std::string("Additional sense: ") + c.meaning, "sb_len=18, embedded_len=18"});
    Judge("sg_decode_sense -v -f " + HexFile({descriptor.begin(), descriptor.end()}),
          {"Descriptor format, current; Sense key: " + std::string(c.key),
           std::string("Additional sense: ") + c.meaning, "sb_len=8, embedded_len=8"});
  }

  // What REQUEST SENSE returns for a pending unit attention, and the
  // check-condition sense the fault sweep injects, as the host receives them.
  emulator_.Transact([](EmulatorState& state) {
    Fault pending;
    pending.kind = Fault::Kind::kUnitAttention;
    pending.remaining = 1;
    state.faults.push_back(pending);
    return true;
  });
  // Byte 1 set to 1 asks for descriptor format, hence the 8-byte descriptor sense expected; 252 is
  // the allocation length.
  Judge("sg_decode_sense -v -f " +
            HexFile(In(kArrayDisk, {scsi::kOpcodeRequestSense, 1, 0, 0, 252, 0}, 252)),
        {"Descriptor format, current; Sense key: Unit Attention", "Reported luns data has changed",
         "sb_len=8, embedded_len=8"});
  // Fixed-format sense: 0x70 is current, byte 2 holds sense key 5, byte 7 an additional length of
  // 10 (18 bytes in all), and byte 12 ASC 0x24.
  const Bytes swept = {0x70, 0x00, 0x05, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x24, 0, 0, 0, 0, 0};
  emulator_.Transact([&](EmulatorState& state) {
    Fault check;
    check.kind = Fault::Kind::kStatus;
    check.status = scsi::kScsiStatusCheckCondition;
    check.sense = swept;
    check.remaining = 1;
    state.faults.push_back(check);
    return true;
  });
  Bytes data(8, 0);
  scsi::PassThroughResult result;
  // TEST UNIT READY (opcode 0) draws the injected CHECK CONDITION. The ASSERTs stop the test
  // before it decodes sense that never came.
  ASSERT_EQ(host_.PassThrough(kArrayDisk, {},
                              {Bytes{0x00, 0, 0, 0, 0, 0}, scsi::DataDirection::kIn, data}, result),
            0u);
  ASSERT_EQ(result.scsi_status, scsi::kScsiStatusCheckCondition);
  // Only the first 18 bytes are decoded, the length of the injected sense.
  Judge("sg_decode_sense -v -f " + HexFile({result.sense.begin(), result.sense.begin() + 18}),
        {"Fixed format, current; Sense key: Illegal Request", "Invalid field in cdb",
         "sb_len=18, embedded_len=18"});
}

}  // namespace
}  // namespace vosk::emulator
