// Disk descriptions: LUN information as the platform builds it for providers: a
// VDS_LUN_INFORMATION per disk from what the disk answers to standard
// INQUIRY (vendor, product, revision, device type, command queueing), VPD
// page 0x80 (the serial number, where the disk has the page) and VPD page
// 0x83 (the identification descriptors, in the order the disk reports
// them), with the bus type and one interconnect for the disk's SCSI address.
// Every block is from the task allocator, as VSS hands them to providers.
// A disk whose answers are malformed or short is described as unsupported,
// with the reason; no answer is read past its end. Not thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "com/lun_information.h"
#include "scsi/scsi_host.h"
#include "vosk_platform.h"

namespace vosk::vss {

// Whether two descriptions name the same LUN: the same version, device
// type and modifier, command queueing, bus type, texts, disk signature and
// identifiers. Interconnects are not compared: providers describe their
// target LUNs without them.
bool SameLun(const VDS_LUN_INFORMATION& a, const VDS_LUN_INFORMATION& b);

struct HostDisk {
  std::string path;
  std::uint32_t disk_number = 0;
  std::uint32_t adapter = 0;
  scsi::ScsiAddress address;
  bool described = false;  // the answers could be read
  std::string reason;      // why not
  LunInformation info;
};

// The host answered a disk number with an error other than "no such disk":
// its state cannot be read, so what it shows cannot be trusted.
class HostError : public std::runtime_error {
 public:
  HostError(const std::string& what, std::uint32_t host_error)
      : std::runtime_error(what), host_error_(host_error) {}
  std::uint32_t host_error() const { return host_error_; }

 private:
  std::uint32_t host_error_;
};

// Every disk among the host's disk numbers 0 to 127, described. A disk
// that answers unit attention or not ready is asked again, as a host's
// class driver does. Throws HostError when the host cannot say which disks
// it has.
std::vector<HostDisk> DescribeHostDisks(scsi::ScsiHost& host);

// The disk at `path`, described, or none when the host shows no such disk.
// Throws HostError as DescribeHostDisks does.
std::optional<HostDisk> DescribeHostDisk(scsi::ScsiHost& host, const std::string& path);

// The disks the host shows now that `known` does not hold at the same
// number, path and position, described as DescribeHostDisks does: a rescan
// that asks only the disks that arrived.
std::vector<HostDisk> DescribeArrivedDisks(scsi::ScsiHost& host,
                                           const std::vector<HostDisk>& known);

// The parsers of the three answers; each checks the length before every
// field and returns false with the reason in `reason`.
bool ApplyStandardInquiry(std::span<const std::uint8_t> data, VDS_LUN_INFORMATION& info,
                          std::string& reason);
bool ApplySerialNumberPage(std::span<const std::uint8_t> data, VDS_LUN_INFORMATION& info,
                           std::string& reason);
bool ApplyDeviceIdentificationPage(std::span<const std::uint8_t> data, VDS_LUN_INFORMATION& info,
                                   std::string& reason);

}  // namespace vosk::vss
