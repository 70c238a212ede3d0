/*
 * Supplies the Windows host as a function-local static, built on first use.
 */
#include "scsi/current_host.h"
#include "scsi/scsi_host.h"
#include "scsi/windows_host.h"

namespace vosk::scsi {

ScsiHost& PlatformScsiHost() {
  static WindowsScsiHost host;
  return host;
}

}  // namespace vosk::scsi
