// The SCSI host of a Windows machine: the SCSI port driver's adapters
// "\\.\Scsi<n>:", their inquiry data (IOCTL_SCSI_GET_INQUIRY_DATA), disks
// "\\.\physicaldrive<n>" with their addresses (IOCTL_SCSI_GET_ADDRESS), and
// IOCTL_SCSI_PASS_THROUGH_DIRECT with a page-aligned transfer buffer.
// Host errors are the thread's last error. Thread-safe: no state.
#pragma once

#include "scsi/scsi_host.h"

namespace vosk::scsi {

class WindowsScsiHost final : public ScsiHost {
 public:
  std::uint32_t OpenAdapter(std::uint32_t number, std::unique_ptr<ScsiAdapter>& adapter) override;
  std::uint32_t GetDiskAddress(std::uint32_t disk_number, std::string& path, std::uint32_t& adapter,
                               ScsiAddress& address) override;
  std::uint32_t PassThrough(const std::string& path, const ScsiAddress& address,
                            const PassThroughRequest& request, PassThroughResult& result) override;
};

}  // namespace vosk::scsi
