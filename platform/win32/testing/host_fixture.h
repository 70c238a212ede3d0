// A host for the Win32 service tests: three disks whose data directories
// live in a fresh state root. Disk 0's volume is C:, disk 1's is mounted at
// C:\mnt\data, disk 2's volume has no mount point.
#pragma once

#include <gtest/gtest.h>

#include <fstream>

#include "base/state_root.h"
#include "testing/scoped_state_root.h"
#include "win32/host_admin.h"
#include "win32/host_disks.h"

namespace vosk::win32 {

class HostFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    for (std::uint32_t number = 0; number < 3; ++number) {
      const auto directory = root_.path() / "disks" / std::to_string(number);
      std::filesystem::create_directories(directory);
      disks_.push_back({number, 0x600A0B0000000000ull + number, directory});
    }
    SetHostDiskSource([this] { return disks_; });
    MountVolume(Volume(0), L"C:");
    std::filesystem::create_directories(Data(0) / "mnt" / "data");
    MountVolume(Volume(1), L"C:\\mnt\\data");
  }
  void TearDown() override { SetHostDiskSource(nullptr); }

  std::wstring Volume(std::uint32_t disk) const { return VolumeNameForDisk(disks_[disk].wwn); }
  std::filesystem::path Data(std::uint32_t disk) const { return disks_[disk].data_directory; }

  static void WriteText(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }

  ScopedStateRoot root_;
  std::vector<HostDisk> disks_;
};

}  // namespace vosk::win32
