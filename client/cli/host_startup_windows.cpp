#include "client/cli/host_startup.h"

namespace vosk::cli {

// Windows: VSS, the disks and the volumes are the machine's own.
void UseThisMachinesHost() {}

}  // namespace vosk::cli
