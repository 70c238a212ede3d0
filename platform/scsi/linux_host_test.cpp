// The Linux backend's discovery side against a small fake sysfs tree.
#include "scsi/linux_host.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/scoped_state_root.h"

namespace vosk::scsi {
namespace {

// Writes the directories and attribute files the host reads, under a temporary root.
class FakeSysfs {
 public:
  explicit FakeSysfs(std::filesystem::path root) : root_(std::move(root)) {}

  void AddHost(int number) {
    std::filesystem::create_directories(root_ / "class" / "scsi_host" /
                                        ("host" + std::to_string(number)));
  }
  // A device with its inquiry attribute (or only "type" when `inquiry` is
  // empty), and a block device when `disk` is given.
  void AddDevice(const std::string& name, std::vector<std::uint8_t> inquiry, const char* disk,
                 int type = 0) {
    const auto dir = root_ / "bus" / "scsi" / "devices" / name;
    std::filesystem::create_directories(dir);
    if (!inquiry.empty()) {
      std::ofstream(dir / "inquiry", std::ios::binary)
          .write(reinterpret_cast<const char*>(inquiry.data()),
                 static_cast<std::streamsize>(inquiry.size()));
    }
    // "type" is always written, so the fallback path can be tested by leaving out "inquiry".
    std::ofstream(dir / "type") << type << "\n";
    // GetDiskAddress only checks that this directory exists, so an empty one is enough.
    if (disk) std::filesystem::create_directories(dir / "block" / disk);
  }

 private:
  std::filesystem::path root_;
};

class LinuxHostTest : public ::testing::Test {
 protected:
  // Host 2 is left out as a gap. Host 1's devices are added out of address order to exercise
  // sorting. The "host1" entry and LUN 300 must both be skipped.
  void SetUp() override {
    sysfs_.AddHost(0);
    sysfs_.AddHost(1);
    sysfs_.AddHost(3);
    sysfs_.AddDevice("1:0:2:0", {0x00, 0x00, 0x05}, "sdc");
    sysfs_.AddDevice("1:0:0:1", {0x00, 0x00, 0x05}, "sdb");
    sysfs_.AddDevice("1:0:0:0", {}, "sda", 0);        // an older kernel: type only
    sysfs_.AddDevice("0:0:0:0", {0x05}, nullptr, 5);  // a CD-ROM
    sysfs_.AddDevice("host1", {}, nullptr);           // not a device entry
    sysfs_.AddDevice("1:0:0:300", {0x00}, nullptr);   // a LUN beyond the port driver's byte
  }

  ScopedStateRoot root_;
  FakeSysfs sysfs_{root_.path()};
  // The sysfs root is fake, but dev_root is "/dev", so disk paths come out as real names such as
  // /dev/sdc.
  LinuxScsiHost host_{root_.path(), "/dev"};
};

TEST_F(LinuxHostTest, AdaptersAreTheScsiHostsAndAGapIsMissing) {
  std::unique_ptr<ScsiAdapter> adapter;
  EXPECT_EQ(host_.OpenAdapter(0, adapter), 0u);
  EXPECT_EQ(host_.OpenAdapter(2, adapter), kHostErrorFileNotFound);
  EXPECT_EQ(host_.OpenAdapter(3, adapter), 0u);
}

TEST_F(LinuxHostTest, InquiryDataListsTheAdaptersDevicesInAddressOrder) {
  std::unique_ptr<ScsiAdapter> adapter;
  ASSERT_EQ(host_.OpenAdapter(1, adapter), 0u);
  std::vector<InquiryRecord> devices;
  ASSERT_EQ(adapter->ReadInquiryData(devices), 0u);
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_EQ(devices[0].address, (ScsiAddress{0, 0, 0}));
  // The device with no inquiry attribute gets the one byte derived from its "type" of 0.
  EXPECT_EQ(devices[0].inquiry, (std::vector<std::uint8_t>{0x00}));  // from "type"
  EXPECT_EQ(devices[1].address, (ScsiAddress{0, 0, 1}));
  EXPECT_EQ(devices[2].address, (ScsiAddress{0, 2, 0}));
  // Three devices, not four: the LUN 300 entry does not fit in a byte and is dropped.
  EXPECT_EQ(devices[2].inquiry.size(), 3u);
}

TEST_F(LinuxHostTest, DisksAreNumberedByTheirKernelNames) {
  EXPECT_EQ(LinuxDiskName(0), "sda");
  EXPECT_EQ(LinuxDiskName(25), "sdz");
  EXPECT_EQ(LinuxDiskName(26), "sdaa");
  // 127 + 1 = 128: (128 − 1) % 26 = 23 gives 'x', then n = 4 gives 'd', so "sddx".
  EXPECT_EQ(LinuxDiskName(127), "sddx");

  std::string path;
  std::uint32_t adapter = 99;
  ScsiAddress address;
  // Disk 2 is sdc, whose block directory lies under device 1:0:2:0.
  ASSERT_EQ(host_.GetDiskAddress(2, path, adapter, address), 0u);
  EXPECT_EQ(path, "/dev/sdc");
  EXPECT_EQ(adapter, 1u);
  EXPECT_EQ(address, (ScsiAddress{0, 2, 0}));
  // No device has an sdd block directory.
  EXPECT_EQ(host_.GetDiskAddress(3, path, adapter, address), kHostErrorFileNotFound);

  ASSERT_EQ(FindDisk(host_, 1, {0, 0, 1}, path), 0u);
  EXPECT_EQ(path, "/dev/sdb");
  // Adapter 0's only device is the CD-ROM, which has no block directory.
  EXPECT_EQ(FindDisk(host_, 0, {0, 0, 0}, path), kHostErrorFileNotFound);  // the CD-ROM has no disk
}

TEST_F(LinuxHostTest, PassThroughToAMissingDeviceIsAHostError) {
  // The request passes the host's check, so the error must come from opening the missing path,
  // whose ENOENT maps to kHostErrorFileNotFound.
  std::uint8_t cdb[kInquiryCdbSize] = {kOpcodeInquiry, 0, 0, 0, kStandardInquirySize, 0};
  std::uint8_t reply[36];
  PassThroughResult result;
  EXPECT_EQ(host_.PassThrough((root_.path() / "no-such-disk").string(), {},
                              {cdb, DataDirection::kIn, reply}, result),
            kHostErrorFileNotFound);
}

}  // namespace
}  // namespace vosk::scsi
