// LUN descriptions as the platform builds them for providers: a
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
#include <span>
#include <string>
#include <vector>

#include "scsi/scsi_host.h"
#include "vosk_platform.h"

namespace vosk::vss {

// Owns a VDS_LUN_INFORMATION and every block it points to.
class LunInformation {
 public:
  LunInformation();
  ~LunInformation();
  LunInformation(LunInformation&& other) noexcept;
  LunInformation& operator=(LunInformation&& other) noexcept;
  LunInformation(const LunInformation&) = delete;
  LunInformation& operator=(const LunInformation&) = delete;

  VDS_LUN_INFORMATION& get() { return info_; }
  const VDS_LUN_INFORMATION& get() const { return info_; }

  // A deep copy; throws std::bad_alloc when the task allocator is full.
  LunInformation Clone() const;
  // Releases every block and clears the record.
  void Reset();

 private:
  VDS_LUN_INFORMATION info_;
};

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

// Every disk among the host's disk numbers 0 to 127, described.
std::vector<HostDisk> DescribeHostDisks(scsi::ScsiHost& host);

// The parsers of the three answers; each checks the length before every
// field and returns false with the reason in `reason`.
bool ApplyStandardInquiry(std::span<const std::uint8_t> data, VDS_LUN_INFORMATION& info,
                          std::string& reason);
bool ApplySerialNumberPage(std::span<const std::uint8_t> data, VDS_LUN_INFORMATION& info,
                           std::string& reason);
bool ApplyDeviceIdentificationPage(std::span<const std::uint8_t> data, VDS_LUN_INFORMATION& info,
                                   std::string& reason);

}  // namespace vosk::vss
