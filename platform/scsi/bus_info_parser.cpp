#include "scsi/bus_info_parser.h"

#include <set>

#include "base/byte_order.h"

namespace vosk::scsi {
namespace {

constexpr std::size_t kBusDataStart = 4;
constexpr std::size_t kBusDataSize = 8;
constexpr std::size_t kInquiryHeaderSize = 12;

std::uint32_t Le32(std::span<const std::uint8_t> buffer, std::size_t offset) {
  return vosk::ReadLe32(buffer.data() + offset);
}

}  // namespace

std::vector<InquiryRecord> ParseAdapterBusInfo(std::span<const std::uint8_t> buffer) {
  std::vector<InquiryRecord> records;
  if (buffer.empty()) return records;
  const std::size_t buses = buffer[0];
  // A record takes at least its header, so no honest chain is longer.
  const std::size_t max_records = buffer.size() / kInquiryHeaderSize;
  // A record is read once: an offset that comes round again, in its own
  // chain or another bus's, means the chain loops.
  std::set<std::size_t> visited;
  for (std::size_t bus = 0; bus < buses; ++bus) {
    const std::size_t bus_data = kBusDataStart + bus * kBusDataSize;
    if (bus_data + kBusDataSize > buffer.size()) break;
    std::size_t offset = Le32(buffer, bus_data + 4);
    while (offset != 0 && records.size() < max_records && visited.insert(offset).second) {
      if (offset > buffer.size() || buffer.size() - offset < kInquiryHeaderSize) break;
      const std::uint32_t length = Le32(buffer, offset + 4);
      if (length > buffer.size() - offset - kInquiryHeaderSize) break;
      InquiryRecord record;
      record.address = {buffer[offset], buffer[offset + 1], buffer[offset + 2]};
      const auto data = buffer.subspan(offset + kInquiryHeaderSize, length);
      record.inquiry.assign(data.begin(), data.end());
      records.push_back(std::move(record));
      offset = Le32(buffer, offset + 8);
    }
  }
  return records;
}

}  // namespace vosk::scsi
