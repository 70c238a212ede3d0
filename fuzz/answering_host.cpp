/*
 * Acts as a scripted SCSI host for fuzzing. Each adapter, the disk table and each command reply
 * are read from the shared ByteScript in the order the code under test makes its calls.
 * OpenAdapter builds a fresh FixedAdapter on every call, the disk table is read once on the first
 * GetDiskAddress, and each PassThrough consumes one reply.
 */
#include "fuzz/answering_host.h"

#include <algorithm>
#include <new>

#include "scsi/fixed_adapter.h"

namespace vosk::fuzz {
namespace {

// Status bytes 0xFF and 0xFE are taken for host refusal and for running out of memory, so the
// script can't return those values as a SCSI status.
constexpr std::uint8_t kRefused = 0xFF;
constexpr std::uint8_t kOutOfMemory = 0xFE;
constexpr std::uint8_t kMaxDisks = 8;

}  // namespace

std::uint32_t AnsweringScsiHost::OpenAdapter(std::uint32_t,
                                             std::unique_ptr<scsi::ScsiAdapter>& adapter) {
  const std::uint8_t shape = script_.U8();
  if (shape == 0) return scsi::kHostErrorFileNotFound;
  // Only bits 0-2 count devices, so 0x83 gives three devices whose inquiry data can't be read, and
  // 0x80 gives an adapter with none.
  std::vector<scsi::InquiryRecord> devices(shape & 0x07);
  for (scsi::InquiryRecord& device : devices) {
    // Braced initializers evaluate left to right, so bus, target and LUN are read from the script
    // in that order.
    device.address = {script_.U8(), script_.U8(), script_.U8()};
    const auto inquiry = script_.Bytes(script_.U8());
    device.inquiry.assign(inquiry.begin(), inquiry.end());
  }
  const std::uint32_t error = (shape & 0x80) != 0 ? scsi::kHostErrorIoDevice : 0;
  adapter = std::make_unique<scsi::FixedAdapter>(std::move(devices), error);
  return 0;
}

void AnsweringScsiHost::ReadDisks() {
  // Emplacing before reading marks the table as read, so even a count of zero stops later calls
  // from reading it again.
  disks_.emplace();
  const std::uint32_t count = std::min(script_.U8(), kMaxDisks);
  for (std::uint32_t number = 0; number < count; ++number) {
    const std::uint8_t kind = script_.U8() % 3;
    // Kind 0 leaves this number out of the map, which GetDiskAddress reports as file not found.
    if (kind == 0) continue;
    Disk& disk = (*disks_)[number];
    if (kind == 1) {
      disk.error = scsi::kHostErrorAccessDenied;
      continue;
    }
    const std::uint8_t path_length = script_.U8();
    disk.path = path_length == 0 ? "\\\\.\\physicaldrive" + std::to_string(number)
                                 : script_.Text(path_length);
    disk.adapter = script_.U8();
    disk.address = {script_.U8(), script_.U8(), script_.U8()};
  }
}

std::uint32_t AnsweringScsiHost::GetDiskAddress(std::uint32_t disk_number, std::string& path,
                                                std::uint32_t& adapter,
                                                scsi::ScsiAddress& address) {
  if (!disks_) ReadDisks();
  const auto found = disks_->find(disk_number);
  if (found == disks_->end()) return scsi::kHostErrorFileNotFound;
  if (found->second.error != 0) return found->second.error;
  path = found->second.path;
  adapter = found->second.adapter;
  address = found->second.address;
  return 0;
}

std::uint32_t AnsweringScsiHost::PassThrough(const std::string&, const scsi::ScsiAddress&,
                                             const scsi::PassThroughRequest& request,
                                             scsi::PassThroughResult& result) {
  if (script_.empty()) return scsi::kHostErrorIoDevice;
  const std::uint8_t status = script_.U8();
  if (status == kRefused) return script_.U16();
  if (status == kOutOfMemory) throw std::bad_alloc();
  result = scsi::PassThroughResult{};
  result.scsi_status = status;
  // A sense length above kSenseBytes is capped, and only that many bytes are consumed from the
  // script.
  const auto sense = script_.Bytes(std::min<std::size_t>(script_.U8(), scsi::kSenseBytes));
  std::copy(sense.begin(), sense.end(), result.sense.begin());
  // The reply is consumed even for data-out commands, which keeps the next command's bytes
  // aligned. For data-in it is cut to the buffer, so a 300-byte reply into 255 bytes transfers
  // 255.
  const auto reply = script_.Bytes(script_.U16());
  if (request.direction == scsi::DataDirection::kOut) {
    result.transferred = static_cast<std::uint32_t>(request.data.size());
  } else {
    const std::size_t copied = std::min(reply.size(), request.data.size());
    std::copy_n(reply.begin(), copied, request.data.begin());
    result.transferred = static_cast<std::uint32_t>(copied);
  }
  return 0;
}

}  // namespace vosk::fuzz
