// An adapter whose inquiry data is settled before anyone asks: the devices
// it reports, or the host error it answers instead. The scripted hosts of
// the tests and the fuzzer hand these out.
//
// Threading: not thread-safe.
#pragma once

#include <utility>
#include <vector>

#include "scsi/scsi_host.h"

namespace vosk::scsi {

class FixedAdapter final : public ScsiAdapter {
 public:
  FixedAdapter(std::vector<InquiryRecord> devices, std::uint32_t error)
      : devices_(std::move(devices)), error_(error) {}

  std::uint32_t ReadInquiryData(std::vector<InquiryRecord>& devices) override {
    if (error_ == 0) devices = devices_;
    return error_;
  }

 private:
  std::vector<InquiryRecord> devices_;
  std::uint32_t error_;
};

}  // namespace vosk::scsi
