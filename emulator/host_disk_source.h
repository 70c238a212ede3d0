// The emulated host's disks as the host model sees them: each path to a LUN
// or a disk of another make, with its world wide name and its data
// directory. Apart from the emulated SCSI host, so that the provider
// library, which links that, does not carry the Win32 services.
#pragma once

#include <vector>

#include "win32/host_disks.h"

namespace vosk::emulator {

// The disks of the current state root's emulated host, in disk-number
// order. Throws what reading the state throws.
std::vector<win32::HostDisk> EmulatedHostDisks();

// Gives the Win32 services' host model the configured host's disks: the
// emulated array's, each with its data directory. A Linux host's own disks
// carry no volumes here. Throws as ConfiguredScsiHost.
void UseConfiguredHostDisks();

}  // namespace vosk::emulator
