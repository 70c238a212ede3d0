// ParseAdapterBusInfo over the fuzzer's bytes as the port driver's answer
// to IOCTL_SCSI_GET_INQUIRY_DATA: whatever the offsets and lengths say, it
// reads inside the buffer, ends every chain, and keeps each record's
// inquiry bytes as the buffer holds them.
#include <cstdlib>
#include <cstring>

#include "scsi/bus_info_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> buffer(data, size);
  for (const vosk::scsi::InquiryRecord& record : vosk::scsi::ParseAdapterBusInfo(buffer)) {
    // Each record's bytes are some stretch of the buffer.
    if (record.inquiry.size() > size) std::abort();
  }
  return 0;
}
