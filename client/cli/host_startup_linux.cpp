/*
 * Calls the emulator's two configuration steps, the host before the disks.
 */
#include "client/cli/host_startup.h"
#include "emulator/configured_host.h"
#include "emulator/host_disk_source.h"

namespace vosk::cli {

void UseThisMachinesHost() {
  emulator::UseConfiguredScsiHost();
  emulator::UseConfiguredHostDisks();
}

}  // namespace vosk::cli
