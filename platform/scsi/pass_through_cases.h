// The commands both hosts' request tests run (pass_through_request_test.cpp
// on both targets, sg_io_request_test.cpp on Linux): each row is a caller's
// command, what the host must put on the wire for it, the device's answer,
// and what the caller must get back. Also the caller's side of a command and
// the port driver's writing of an answer into a block. Test code only; no
// shared state.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "protocol/sense.h"
#include "scsi/pass_through_request.h"

namespace vosk::scsi {

using Bytes = std::vector<std::uint8_t>;

// A caller's data-in buffer starts with this byte everywhere, so the bytes
// the answer did not reach show.
inline constexpr std::uint8_t kUntouched = 0xCC;

// What the device did with the command: its status, its sense bytes, the
// bytes it sent back (data-in), and the count the host reports, which a
// faulty driver may put beyond the buffer.
// Every member of these records has an initializer, so that a row names
// only what sets it apart.
struct DeviceAnswer {
  std::uint8_t status = kScsiStatusGood;
  Bytes sense{};
  Bytes data_in{};
  std::uint32_t reported_count = 0;
};

struct PassThroughCase {
  const char* name = "";
  Bytes cdb{};
  std::uint32_t timeout_seconds = 3;
  DataDirection direction = DataDirection::kIn;
  Bytes data_out{};                // the bytes sent, for kOut
  std::size_t data_in_length = 0;  // the caller's buffer, for kIn
  std::uint32_t refusal = 0;       // the host error of the request's check; 0 if carried
  WireDirection wire_direction = WireDirection::kNone;
  DeviceAnswer answer{};
  std::uint32_t transferred = 0;  // what the caller is told
  Bytes data_back{};              // the caller's data-in buffer afterwards
};

inline Bytes Filled(std::size_t size, std::uint8_t first) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
  return bytes;
}

inline Bytes Concat(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

inline const std::vector<PassThroughCase>& PassThroughCases() {
  const Bytes inquiry = {kOpcodeInquiry, 0x00, 0x00, 0x00, kStandardInquirySize, 0x00};
  const Bytes inquiry_reply =
      Concat({0x00, 0x00, 0x05, 0x02, 0x1F, 0x00, 0x00, 0x02}, Filled(28, 'A'));
  const Bytes vendor_out = {0x9B, 0x81, 0x01, 0x03, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00};
  const Bytes vendor_in = {0x9C, 0x02, 0x00, 0x00, 0x00, 0x10};
  const auto sense = FixedSense(kInvalidFieldInCdb);
  const Bytes illegal_request(sense.begin(), sense.end());
  constexpr auto kFullOut = static_cast<std::uint32_t>(kDataOutBufferSize);
  constexpr auto kBeyondOut = static_cast<std::uint32_t>(kDataOutBufferSize + 1);
  static const std::vector<PassThroughCase> cases = {
      {.name = "inquiry, data-in",
       .cdb = inquiry,
       .data_in_length = 36,
       .wire_direction = WireDirection::kIn,
       .answer = {.data_in = inquiry_reply, .reported_count = 36},
       .transferred = 36,
       .data_back = inquiry_reply},
      {.name = "vendor command, data-out",
       .cdb = vendor_out,
       .timeout_seconds = 30,
       .direction = DataDirection::kOut,
       .data_out = Filled(8, 1),
       .wire_direction = WireDirection::kOut,
       .answer = {.reported_count = 8},
       .transferred = 8},
      {.name = "test unit ready, no data", .cdb = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {.name = "vendor command, data-out without bytes",
       .cdb = {0x9D, 0x86, 0x01, 0x00, 0x00, 0x00},
       .timeout_seconds = 30,
       .direction = DataDirection::kOut},
      {.name = "16-byte CDB",
       .cdb = Filled(16, 0x88),
       .data_in_length = 16,
       .wire_direction = WireDirection::kIn,
       .answer = {.data_in = Filled(16, 0x40), .reported_count = 16},
       .transferred = 16,
       .data_back = Filled(16, 0x40)},
      {.name = "17-byte CDB",
       .cdb = Filled(17, 0x88),
       .data_in_length = 16,
       .refusal = kHostErrorInvalidParameter},
      {.name = "data-out filling the transfer buffer",
       .cdb = vendor_out,
       .direction = DataDirection::kOut,
       .data_out = Filled(kDataOutBufferSize, 7),
       .wire_direction = WireDirection::kOut,
       .answer = {.reported_count = kFullOut},
       .transferred = kFullOut},
      {.name = "data-out beyond the transfer buffer",
       .cdb = vendor_out,
       .direction = DataDirection::kOut,
       .data_out = Filled(kDataOutBufferSize + 1, 7),
       .refusal = kHostErrorInvalidParameter},
      {.name = "data-in beyond the data-out buffer's size",
       .cdb = vendor_in,
       .data_in_length = kDataOutBufferSize + 1,
       .wire_direction = WireDirection::kIn,
       .answer = {.data_in = Filled(kDataOutBufferSize + 1, 3), .reported_count = kBeyondOut},
       .transferred = kBeyondOut,
       .data_back = Filled(kDataOutBufferSize + 1, 3)},
      {.name = "short data-in",
       .cdb = inquiry,
       .data_in_length = 36,
       .wire_direction = WireDirection::kIn,
       .answer = {.data_in = Filled(5, 0x10), .reported_count = 5},
       .transferred = 5,
       .data_back = Concat(Filled(5, 0x10), Bytes(31, kUntouched))},
      {.name = "count reported beyond the data-in buffer",
       .cdb = {kOpcodeInquiry, 0x00, 0x00, 0x00, 0x08, 0x00},
       .data_in_length = 8,
       .wire_direction = WireDirection::kIn,
       .answer = {.data_in = Filled(8, 0x20), .reported_count = 12},
       .transferred = 8,
       .data_back = Filled(8, 0x20)},
      {.name = "check condition with sense",
       .cdb = vendor_in,
       .timeout_seconds = 120,
       .data_in_length = 16,
       .wire_direction = WireDirection::kIn,
       .answer = {.status = kScsiStatusCheckCondition, .sense = illegal_request},
       .data_back = Bytes(16, kUntouched)},
  };
  return cases;
}

// The sense buffer a caller gets for `sense`: those bytes, then zeros.
inline std::array<std::uint8_t, kSenseBytes> SenseBuffer(const Bytes& sense) {
  std::array<std::uint8_t, kSenseBytes> buffer{};
  std::copy(sense.begin(), sense.end(), buffer.begin());
  return buffer;
}

// A caller's command: the request of `row` over buffers this object owns.
class CallerCommand {
 public:
  explicit CallerCommand(const PassThroughCase& row)
      : cdb_(row.cdb),
        data_(row.direction == DataDirection::kOut ? row.data_out
                                                   : Bytes(row.data_in_length, kUntouched)),
        request_{cdb_, row.direction, data_, row.timeout_seconds} {}
  CallerCommand(const CallerCommand&) = delete;
  CallerCommand& operator=(const CallerCommand&) = delete;

  const PassThroughRequest& request() const { return request_; }
  const Bytes& data() const { return data_; }

 private:
  Bytes cdb_;
  Bytes data_;
  PassThroughRequest request_;
};

// What the port driver writes into a sent block for `answer`.
inline void AnswerAsPortDriver(const DeviceAnswer& answer, PassThroughBlock& block,
                               std::span<std::uint8_t> transfer_buffer) {
  block.sptd.ScsiStatus = answer.status;
  block.sptd.DataTransferLength = answer.reported_count;
  std::copy(answer.sense.begin(), answer.sense.end(), block.sense);
  std::copy(answer.data_in.begin(), answer.data_in.end(), transfer_buffer.begin());
}

}  // namespace vosk::scsi
