#include "scsi/scsi_host.h"

namespace vosk::scsi {

// Asks the host about every disk number below kMaxDisks and returns the first disk on that adapter
// and address.
std::uint32_t FindDisk(ScsiHost& host, std::uint32_t adapter, const ScsiAddress& address,
                       std::string& path) {
  for (std::uint32_t disk = 0; disk < kMaxDisks; ++disk) {
    std::string disk_path;
    std::uint32_t disk_adapter = 0;
    ScsiAddress disk_address;
    // Numbers the host cannot resolve are skipped, not treated as failures.
    if (host.GetDiskAddress(disk, disk_path, disk_adapter, disk_address) != 0) continue;
    if (disk_adapter == adapter && disk_address == address) {
      path = std::move(disk_path);
      return 0;
    }
  }
  return kHostErrorFileNotFound;
}

}  // namespace vosk::scsi
