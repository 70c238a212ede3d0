// A SCSI host whose adapters, disks and device answer with the fuzzer's
// bytes, read from a ByteScript as the code under test asks (all values
// little-endian):
//
//   adapter opened:   u8: 0 no such adapter; else bit 7 set: its inquiry data
//                     cannot be read; bits 0-2: devices, each
//                     u8 bus, u8 target, u8 lun, u8 length, length bytes
//   first disk asked: u8 count (at most 8) of disk numbers from 0, each
//                     u8 kind: 0 no disk, 1 the host cannot address it,
//                     2 a disk: u8 path length (0: "\\.\physicaldriveN")
//                     and the path, u8 adapter, u8 bus, u8 target, u8 lun
//   each command:     u8 0xFF: the host refuses it, u16 host error;
//                     u8 0xFE: the host has no memory for it;
//                     else the SCSI status, then u8 sense length (at most
//                     32) and the sense, u16 reply length and the reply
//                     (cut at the transfer length, as a host does)
//
// An input that runs out leaves no adapter, no disk, and a device that
// fails every command with ERROR_IO_DEVICE. Not thread-safe.
#pragma once

#include <map>
#include <optional>

#include "fuzz/byte_script.h"
#include "scsi/scsi_host.h"

namespace vosk::fuzz {

class AnsweringScsiHost final : public scsi::ScsiHost {
 public:
  explicit AnsweringScsiHost(ByteScript& script) : script_(script) {}

  std::uint32_t OpenAdapter(std::uint32_t number,
                            std::unique_ptr<scsi::ScsiAdapter>& adapter) override;
  std::uint32_t GetDiskAddress(std::uint32_t disk_number, std::string& path, std::uint32_t& adapter,
                               scsi::ScsiAddress& address) override;
  std::uint32_t PassThrough(const std::string& path, const scsi::ScsiAddress& address,
                            const scsi::PassThroughRequest& request,
                            scsi::PassThroughResult& result) override;

 private:
  struct Disk {
    std::uint32_t error = 0;
    std::string path;
    std::uint32_t adapter = 0;
    scsi::ScsiAddress address;
  };

  void ReadDisks();

  ByteScript& script_;
  std::optional<std::map<std::uint32_t, Disk>> disks_;
};

}  // namespace vosk::fuzz
