// Points the process at the machine it serves before COM starts: on
// Windows the machine itself; on Linux the configured emulated SCSI host
// and the disks it shows. Call once, first thing.
#pragma once

namespace vosk::cli {

void UseThisMachinesHost();

}  // namespace vosk::cli
