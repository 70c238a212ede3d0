// On Linux the platform's own host is sysfs and SG_IO at /sys; a program
// that wants another (the emulated array) puts it in place at start-up.
#include "scsi/current_host.h"
#include "scsi/linux_host.h"

namespace vosk::scsi {

ScsiHost& PlatformScsiHost() {
  static LinuxScsiHost host("/sys");
  return host;
}

}  // namespace vosk::scsi
