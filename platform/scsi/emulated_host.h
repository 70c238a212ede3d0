// The SCSI host served by the array emulator, in process: the adapters,
// buses, targets and LUNs of the emulator's state, disks named
// "\\.\physicaldrive<n>" as on Windows, and every command executed by the
// emulator (with its faults and command log). Thread-safe.
#pragma once

#include "emulator/array_emulator.h"
#include "scsi/scsi_host.h"

namespace vosk::scsi {

class EmulatedScsiHost final : public ScsiHost {
 public:
  // Serves the emulator of whatever the state root is at each call.
  EmulatedScsiHost() = default;
  // Serves one given emulator (benchmarks, tests with an in-memory store).
  explicit EmulatedScsiHost(emulator::ArrayEmulator& emulator) : fixed_(&emulator) {}

  std::uint32_t OpenAdapter(std::uint32_t number, std::unique_ptr<ScsiAdapter>& adapter) override;
  std::uint32_t GetDiskAddress(std::uint32_t disk_number, std::string& path, std::uint32_t& adapter,
                               ScsiAddress& address) override;
  std::uint32_t PassThrough(const std::string& path, const ScsiAddress& address,
                            const PassThroughRequest& request, PassThroughResult& result) override;

 private:
  emulator::ArrayEmulator& Emulator() const;

  emulator::ArrayEmulator* fixed_ = nullptr;
};

}  // namespace vosk::scsi
