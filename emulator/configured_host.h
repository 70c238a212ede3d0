// The SCSI host a Linux program's start-up puts in place: the one the state
// root's "scsi-host" file names, "emulated" (also when there is no file) or
// "linux", optionally followed by a sysfs root. Chosen here rather than in
// platform/scsi, which knows no emulator.
#pragma once

#include "scsi/scsi_host.h"

namespace vosk::emulator {

// The configured host, made once per process. Throws std::runtime_error
// for a file that names no known backend.
scsi::ScsiHost& ConfiguredScsiHost();

// Makes the configured host the process's (scsi::SetProcessScsiHost).
// REQUIRES: called at start-up, before any thread uses the host.
void UseConfiguredScsiHost();

// Whether the configuration names the emulated host. Throws as
// ConfiguredScsiHost.
bool ConfiguredHostIsEmulated();

}  // namespace vosk::emulator
