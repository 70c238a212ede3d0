#include "scsi/scsi_host.h"
#include "scsi/windows_host.h"

namespace vosk::scsi {

ScsiHost& CurrentScsiHost() {
  static WindowsScsiHost host;
  return host;
}

}  // namespace vosk::scsi
