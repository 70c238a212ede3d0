// The SCSI host served by the array emulator, in process: the adapters,
// buses, targets and LUNs of the emulator's state, disks named
// "\\.\physicaldrive<n>" as on Windows, and every command executed by the
// emulator (with its faults and command log). Thread-safe.
#pragma once

#include <string>

#include "emulator/array_emulator.h"
#include "scsi/scsi_host.h"

namespace vosk::emulator {

// The path the emulated host gives disk number `number`.
std::string DiskPath(std::uint32_t number);

class EmulatedScsiHost final : public scsi::ScsiHost {
 public:
  // Serves the emulator of whatever the state root is at each call.
  EmulatedScsiHost() = default;
  // Serves one given emulator (benchmarks, tests with an in-memory store).
  explicit EmulatedScsiHost(ArrayEmulator& emulator) : fixed_(&emulator) {}

  std::uint32_t OpenAdapter(std::uint32_t number,
                            std::unique_ptr<scsi::ScsiAdapter>& adapter) override;
  std::uint32_t GetDiskAddress(std::uint32_t disk_number, std::string& path, std::uint32_t& adapter,
                               scsi::ScsiAddress& address) override;
  std::uint32_t PassThrough(const std::string& path, const scsi::ScsiAddress& address,
                            const scsi::PassThroughRequest& request,
                            scsi::PassThroughResult& result) override;

 private:
  ArrayEmulator& Emulator() const;

  ArrayEmulator* fixed_ = nullptr;
};

// The emulated host in place of the process's host while the object lives,
// for tests that drive the array control library in process.
class ScopedEmulatedScsiHost {
 public:
  ScopedEmulatedScsiHost() = default;
  explicit ScopedEmulatedScsiHost(ArrayEmulator& emulator) : host_(emulator) {}

  EmulatedScsiHost& host() { return host_; }

 private:
  EmulatedScsiHost host_;
  scsi::ScopedScsiHostOverride override_{host_};
};

}  // namespace vosk::emulator
