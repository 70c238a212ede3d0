/*
 * Stands in for the process's SCSI host in tests: pass-through commands are matched in order
 * against a queue of scripted rows, while adapter and disk lookups answer from maps the test
 * fills. Row builders set the direction, length and reply or data, and chain Status, HostError or
 * OutOfMemory onto a row. PassThrough records each path, pops the front row and fails the test on
 * any difference, then plays back the row's outcome. Counters for adapter opens and disk queries
 * let tests check how far discovery scanned, and Verify reports rows that were never sent.
 */
#include "provider/array/scripted_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>

#include "protocol/sense.h"
#include "scsi/fixed_adapter.h"

namespace vosk::rscc_testing {
namespace {

const char* DirectionName(scsi::DataDirection direction) {
  return direction == scsi::DataDirection::kIn ? "in" : "out";
}

}  // namespace

// length is the transfer size the send must request; the reply can be shorter or longer, since
// PassThrough copies at most the requested size.
Row Row::In(Bytes cdb, std::uint32_t length, Bytes reply) {
  Row row;
  row.cdb = std::move(cdb);
  row.direction = scsi::DataDirection::kIn;
  row.length = length;
  row.reply = std::move(reply);
  return row;
}

Row Row::Out(Bytes cdb, Bytes data) {
  Row row;
  row.cdb = std::move(cdb);
  row.direction = scsi::DataDirection::kOut;
  // An out row's length is the size of the data it expects, so an empty row matches a command with
  // no data.
  row.length = static_cast<std::uint32_t>(data.size());
  row.data_out = std::move(data);
  return row;
}

Row& Row::Status(std::uint8_t scsi_status, Bytes sense_bytes) {
  status = scsi_status;
  sense = std::move(sense_bytes);
  // Returns the row itself so the modifiers can be chained onto Row::In or Row::Out.
  return *this;
}

Row& Row::HostError(std::uint32_t error) {
  host_error = error;
  return *this;
}

Row& Row::OutOfMemory() {
  out_of_memory = true;
  return *this;
}

Bytes Sense(scsi::SenseCode code) {
  // Builds fixed-format sense bytes from the code, the form Status expects.
  const auto sense = scsi::FixedSense(code);
  return {sense.begin(), sense.end()};
}

Bytes Cdb(std::uint8_t opcode, std::uint8_t sub, std::uint32_t parameter1, std::uint32_t parameter2,
          std::uint32_t length) {
  // Parameters are big-endian at bytes 2, 6 and 10: for example, a length of 8 puts 00 00 00 08 in
  // bytes 10 to 13.
  Bytes cdb(16, 0);
  cdb[0] = opcode;
  cdb[1] = sub;
  for (int i = 0; i < 4; ++i) {
    cdb[2 + i] = static_cast<std::uint8_t>(parameter1 >> (24 - 8 * i));
    cdb[6 + i] = static_cast<std::uint8_t>(parameter2 >> (24 - 8 * i));
    cdb[10 + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
  }
  return cdb;
}

// Uppercase pairs separated by spaces: {0x0A, 0xFF} gives "0A FF".
std::string Hex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) text += ' ';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0xF];
  }
  return text;
}

void ScriptedScsiHost::AddAdapter(std::uint32_t number, std::vector<scsi::InquiryRecord> devices,
                                  std::uint32_t inquiry_error) {
  // Adding the same number again replaces the earlier adapter.
  adapters_[number] = {std::move(devices), inquiry_error};
}

void ScriptedScsiHost::AddDisk(std::uint32_t number, std::string path, std::uint32_t adapter,
                               scsi::ScsiAddress address) {
  disks_[number] = {std::move(path), adapter, address};
}

void ScriptedScsiHost::Verify() {
  for (const Row& row : rows_) ADD_FAILURE() << "expected command never sent: " << Hex(row.cdb);
  rows_.clear();
}

std::uint32_t ScriptedScsiHost::OpenAdapter(std::uint32_t number,
                                            std::unique_ptr<scsi::ScsiAdapter>& adapter) {
  // Counted before the lookup, so opens of numbers with no adapter count too; such an open returns
  // file-not-found.
  ++adapter_opens_;
  auto it = adapters_.find(number);
  if (it == adapters_.end()) return scsi::kHostErrorFileNotFound;
  adapter = std::make_unique<scsi::FixedAdapter>(it->second.devices, it->second.inquiry_error);
  return 0;
}

std::uint32_t ScriptedScsiHost::GetDiskAddress(std::uint32_t disk_number, std::string& path,
                                               std::uint32_t& adapter, scsi::ScsiAddress& address) {
  // Counted before the lookup, so every disk number asked counts, found or not.
  ++disk_queries_;
  auto it = disks_.find(disk_number);
  if (it == disks_.end()) return scsi::kHostErrorFileNotFound;
  path = it->second.path;
  adapter = it->second.adapter;
  address = it->second.address;
  return 0;
}

std::uint32_t ScriptedScsiHost::PassThrough(const std::string& path, const scsi::ScsiAddress&,
                                            const scsi::PassThroughRequest& request,
                                            scsi::PassThroughResult& result) {
  // The path is recorded before any check, so unexpected and mismatched sends still appear in
  // sent_paths.
  sent_paths_.push_back(path);
  const Bytes cdb(request.cdb.begin(), request.cdb.end());
  const Bytes data(request.data.begin(), request.data.end());
  if (rows_.empty()) {
    ADD_FAILURE() << "unexpected command " << Hex(cdb);
    return scsi::kHostErrorIoDevice;
  }
  const Row row = rows_.front();
  rows_.pop_front();
  const bool out = request.direction == scsi::DataDirection::kOut;
  // A send matches only when the CDB, direction, transfer size, out data and a 3-second timeout
  // all agree with the row.
  if (cdb != row.cdb || request.direction != row.direction || request.data.size() != row.length ||
      (out && data != row.data_out) || request.timeout_seconds != 3) {
    ADD_FAILURE() << "command differs from the script\n  sent     " << Hex(cdb) << " "
                  << DirectionName(request.direction) << " " << request.data.size() << " "
                  << (out ? Hex(data) : "") << " timeout " << request.timeout_seconds
                  << "\n  expected " << Hex(row.cdb) << " " << DirectionName(row.direction) << " "
                  << row.length << " " << Hex(row.data_out) << " timeout 3";
    return scsi::kHostErrorIoDevice;
  }
  // The throw comes before the host error check, so OutOfMemory wins when a row has both.
  if (row.out_of_memory) throw std::bad_alloc();
  if (row.host_error != 0) return row.host_error;
  // Reset so no sense or count from an earlier command is left in the result.
  result = scsi::PassThroughResult{};
  result.scsi_status = row.status;
  // Sense longer than the result's sense buffer is cut to kSenseBytes.
  std::copy_n(row.sense.begin(), std::min(row.sense.size(), scsi::kSenseBytes),
              result.sense.begin());
  if (out) {
    // An out send reports its whole length as transferred; an in send reports only the reply bytes
    // that fit.
    result.transferred = row.length;
  } else {
    const std::size_t copied = std::min(row.reply.size(), request.data.size());
    std::copy_n(row.reply.begin(), copied, request.data.begin());
    result.transferred = static_cast<std::uint32_t>(copied);
  }
  return 0;
}

}  // namespace vosk::rscc_testing
