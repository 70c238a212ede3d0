/*
 * Builds port-driver answers byte by byte and checks that ParseAdapterBusInfo walks each bus's
 * chain in bus order. A chain stops at any offset or length outside the buffer, or at an offset
 * already read. A bus count larger than the buffer is cut to the buses that fit.
 */
#include "scsi/bus_info_parser.h"

#include <gtest/gtest.h>

namespace vosk::scsi {
namespace {

// Builds a port driver answer record by record.
class BusInfo {
 public:
  // The header is 4 bytes plus 8 per bus, all zero, so every bus's chain offset is 0 (empty) until
  // StartChain sets it.
  explicit BusInfo(std::uint8_t buses) : bytes_(4 + 8 * buses, 0) { bytes_[0] = buses; }

  // Appends a record and returns its offset.
  std::uint32_t AddRecord(ScsiAddress address, std::vector<std::uint8_t> inquiry) {
    const auto offset = static_cast<std::uint32_t>(bytes_.size());
    // Record header: the three address bytes, a zero DeviceClaimed, then the inquiry length and a
    // next offset of 0, which ends the chain until Link sets it.
    bytes_.insert(bytes_.end(), {address.bus, address.target, address.lun, 0});
    PutLe32(static_cast<std::uint32_t>(inquiry.size()));
    PutLe32(0);
    bytes_.insert(bytes_.end(), inquiry.begin(), inquiry.end());
    while (bytes_.size() % 4 != 0) bytes_.push_back(0);
    return offset;
  }
  // A bus's InquiryDataOffset sits 4 bytes into its 8-byte entry, after the two u8 fields and the
  // padding.
  void StartChain(std::uint8_t bus, std::uint32_t offset) { SetLe32(4 + 8 * bus + 4, offset); }
  void Link(std::uint32_t from, std::uint32_t to) { SetLe32(from + 8, to); }
  void SetLength(std::uint32_t record, std::uint32_t length) { SetLe32(record + 4, length); }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  void PutLe32(std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  void SetLe32(std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  std::vector<std::uint8_t> bytes_;
};

TEST(BusInfoParser, WalksEveryBusChainInOrder) {
  BusInfo info(2);
  const auto a = info.AddRecord({0, 1, 0}, {0x00, 0x11});
  const auto b = info.AddRecord({0, 1, 1}, {0x00, 0x22, 0x33});
  const auto c = info.AddRecord({1, 0, 0}, {0x05});
  info.StartChain(0, a);
  info.Link(a, b);
  info.StartChain(1, c);

  const auto records = ParseAdapterBusInfo(info.bytes());
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].address, (ScsiAddress{0, 1, 0}));
  EXPECT_EQ(records[1].inquiry, (std::vector<std::uint8_t>{0x00, 0x22, 0x33}));
  EXPECT_EQ(records[2].address, (ScsiAddress{1, 0, 0}));
}

TEST(BusInfoParser, StopsAtAnythingOutsideTheBuffer) {
  struct Case {
    const char* name;
    std::function<void(BusInfo&, std::uint32_t first, std::uint32_t second)> damage;
    std::size_t expected;
  };
  // Each damage hits the second record's next offset or length. Most cases still read both
  // records, but an impossible length refuses the second record itself, leaving 1.
  const Case cases[] = {
      {"next offset past the end", [](BusInfo& i, auto, auto s) { i.Link(s, 100000); }, 2},
      {"record header cut by the end",
       [](BusInfo& i, auto, auto s) {
         i.Link(s, static_cast<std::uint32_t>(i.bytes().size() - 4));
       },
       2},
      {"inquiry length past the end", [](BusInfo& i, auto, auto s) { i.SetLength(s, 0xFFFFFFF0); },
       1},
      {"chain that loops back to its start", [](BusInfo& i, auto f, auto s) { i.Link(s, f); }, 2},
      {"record that names itself", [](BusInfo& i, auto, auto s) { i.Link(s, s); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BusInfo info(1);
    const auto first = info.AddRecord({0, 0, 0}, {0x00});
    const auto second = info.AddRecord({0, 0, 1}, {0x00});
    info.StartChain(0, first);
    info.Link(first, second);
    c.damage(info, first, second);
    const auto records = ParseAdapterBusInfo(info.bytes());
    ASSERT_EQ(records.size(), c.expected);
    // The first record is never damaged, so every case must still yield it.
    EXPECT_EQ(records[0].address, (ScsiAddress{0, 0, 0}));
  }
}

TEST(BusInfoParser, ABusWhoseChainRunsIntoAnotherBussRecordsStopsThere) {
  BusInfo info(2);
  const auto a = info.AddRecord({0, 0, 0}, {0x00});
  const auto b = info.AddRecord({1, 0, 0}, {0x00});
  info.StartChain(0, a);
  info.StartChain(1, b);
  // Bus 1's record points back at bus 0's record, which was already read. The visited set shared
  // across buses ends the chain there, giving 2 records, not 3.
  info.Link(b, a);
  const auto records = ParseAdapterBusInfo(info.bytes());
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].address, (ScsiAddress{1, 0, 0}));
}

TEST(BusInfoParser, BusCountBeyondTheBufferIsCut) {
  // Bus 0's entry fits in the 12 bytes but its chain offset is 0. Bus 1's entry would end at byte
  // 20, past the buffer, so the loop stops with no records.
  std::vector<std::uint8_t> bytes = {200, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_TRUE(ParseAdapterBusInfo(bytes).empty());
  EXPECT_TRUE(ParseAdapterBusInfo({}).empty());
}

}  // namespace
}  // namespace vosk::scsi
