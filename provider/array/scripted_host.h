// A scripted SCSI host for the library's tests: adapters and disks as the
// test lays them out, and a table of expected commands, each the CDB,
// direction, transfer length and outgoing data the library must send,
// with the canned answer (reply data, status, sense, or a host error).
// Rows are consumed in order; a command that differs from its row, or comes
// when no row is left, fails the test and prints both byte strings in hex;
// Verify() fails the test for rows left over. Not thread-safe.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "protocol/scsi_standard.h"
#include "scsi/scsi_host.h"

namespace vosk::rscc_testing {

using Bytes = std::vector<std::uint8_t>;

struct Row {
  Bytes cdb;
  scsi::DataDirection direction = scsi::DataDirection::kIn;
  std::uint32_t length = 0;  // allocation (in) or data size (out)
  Bytes data_out;
  Bytes reply;
  std::uint8_t status = 0;
  Bytes sense;
  std::uint32_t host_error = 0;
  bool out_of_memory = false;

  // A data-in command of `length` bytes answered with `reply` and GOOD.
  static Row In(Bytes cdb, std::uint32_t length, Bytes reply);
  // A data-out command carrying `data` (none for a command without data).
  static Row Out(Bytes cdb, Bytes data = {});
  Row& Status(std::uint8_t scsi_status, Bytes sense_bytes);
  Row& HostError(std::uint32_t error);
  // The host cannot allocate the command's transfer buffer.
  Row& OutOfMemory();
};

// Fixed-format sense data carrying `code` (its key byte as given).
Bytes Sense(scsi::SenseCode code);

// The 16-byte vendor CDB.
Bytes Cdb(std::uint8_t opcode, std::uint8_t sub, std::uint32_t parameter1, std::uint32_t parameter2,
          std::uint32_t length);

std::string Hex(const Bytes& bytes);

class ScriptedScsiHost final : public scsi::ScsiHost {
 public:
  void AddAdapter(std::uint32_t number, std::vector<scsi::InquiryRecord> devices,
                  std::uint32_t inquiry_error = 0);
  void AddDisk(std::uint32_t number, std::string path, std::uint32_t adapter,
               scsi::ScsiAddress address);
  void Expect(Row row) { rows_.push_back(std::move(row)); }
  void Verify();

  int adapter_opens() const { return adapter_opens_; }
  int disk_queries() const { return disk_queries_; }
  const std::vector<std::string>& sent_paths() const { return sent_paths_; }

  std::uint32_t OpenAdapter(std::uint32_t number,
                            std::unique_ptr<scsi::ScsiAdapter>& adapter) override;
  std::uint32_t GetDiskAddress(std::uint32_t disk_number, std::string& path, std::uint32_t& adapter,
                               scsi::ScsiAddress& address) override;
  std::uint32_t PassThrough(const std::string& path, const scsi::ScsiAddress& address,
                            const scsi::PassThroughRequest& request,
                            scsi::PassThroughResult& result) override;

 private:
  struct AdapterScript {
    std::vector<scsi::InquiryRecord> devices;
    std::uint32_t inquiry_error = 0;
  };
  struct Disk {
    std::string path;
    std::uint32_t adapter;
    scsi::ScsiAddress address;
  };

  std::map<std::uint32_t, AdapterScript> adapters_;
  std::map<std::uint32_t, Disk> disks_;
  std::deque<Row> rows_;
  int adapter_opens_ = 0;
  int disk_queries_ = 0;
  std::vector<std::string> sent_paths_;
};

}  // namespace vosk::rscc_testing
