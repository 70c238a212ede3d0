// The SCSI host of a Linux machine: adapter N is /sys/class/scsi_host/hostN,
// its devices are /sys/bus/scsi/devices/N:C:T:L (bus C, target T, LUN L)
// with their "inquiry" (or at least "type") attribute, disk number K is the
// block device sdX in kernel naming order (0 sda, 25 sdz, 26 sdaa), and
// commands go through the SG_IO ioctl of that block device. The roots are
// parameters so that discovery can be tested against a fake tree.
// Thread-safe: no state besides the roots.
#pragma once

#include <filesystem>

#include "scsi/scsi_host.h"

namespace vosk::scsi {

class LinuxScsiHost final : public ScsiHost {
 public:
  explicit LinuxScsiHost(std::filesystem::path sysfs_root = "/sys",
                         std::filesystem::path dev_root = "/dev")
      : sysfs_root_(std::move(sysfs_root)), dev_root_(std::move(dev_root)) {}

  std::uint32_t OpenAdapter(std::uint32_t number, std::unique_ptr<ScsiAdapter>& adapter) override;
  std::uint32_t GetDiskAddress(std::uint32_t disk_number, std::string& path, std::uint32_t& adapter,
                               ScsiAddress& address) override;
  std::uint32_t PassThrough(const std::string& path, const ScsiAddress& address,
                            const PassThroughRequest& request, PassThroughResult& result) override;

 private:
  std::filesystem::path sysfs_root_;
  std::filesystem::path dev_root_;
};

// The kernel's name of disk `number`: sda, ..., sdz, sdaa, ...
std::string LinuxDiskName(std::uint32_t number);

}  // namespace vosk::scsi
