// The disks the host sees, as the host model needs them: the number the
// host gave the disk, its identity (the world wide name every volume name is
// derived from) and the directory that stands for what the disk holds. The
// host model does not know where disks come from: the process's start-up
// installs the source (on Linux, the array emulator's host). Thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vosk::win32 {

// The number of the "disk" of a volume that no disk carries.
inline constexpr std::uint32_t kNoDisk = 0xFFFFFFFF;

struct HostDisk {
  std::uint32_t number = 0;
  std::uint64_t wwn = 0;
  std::filesystem::path data_directory;
};

using HostDiskSource = std::function<std::vector<HostDisk>()>;

// Installs the source; an empty one means a host without disks.
void SetHostDiskSource(HostDiskSource source);

// The disks the host sees now. Throws what the source throws.
std::vector<HostDisk> HostDisks();

// The unique volume name of the volume a disk carries, "\\?\Volume{GUID}\":
// derived from the disk's identity alone, so it is the same in every
// process and after a restart.
std::wstring VolumeNameForDisk(std::uint64_t wwn);

}  // namespace vosk::win32
