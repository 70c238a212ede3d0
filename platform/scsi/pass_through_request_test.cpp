// The port driver's request blocks, field by field, for every command of the
// shared table, and the reading of the answers the driver writes back. Built
// for Linux over the compat declarations and for Windows over the
// toolchain's headers, where the Wine lane runs it.
#include "scsi/pass_through_request.h"

#include <gtest/gtest.h>

#include <cstring>

#include "scsi/pass_through_cases.h"

namespace vosk::scsi {
namespace {

constexpr bool kWide = sizeof(void*) == 8;

// A command without data is sent as a data-out command of no bytes, from
// the one data-out buffer.
UCHAR DataInValue(const PassThroughCase& row) {
  return row.direction == DataDirection::kIn ? SCSI_IOCTL_DATA_IN : SCSI_IOCTL_DATA_OUT;
}

std::size_t ExpectedTransferBufferSize(const PassThroughCase& row) {
  return row.direction == DataDirection::kIn ? row.data_in_length : kDataOutBufferSize;
}

TEST(PassThroughRequestTest, FillsTheBlockAndReadsTheDriversAnswer) {
  const ScsiAddress address{2, 5, 7};
  for (const PassThroughCase& row : PassThroughCases()) {
    SCOPED_TRACE(row.name);
    CallerCommand caller(row);
    const PassThroughRequest& request = caller.request();
    ASSERT_EQ(CheckPassThroughRequest(request), row.refusal);
    if (row.refusal != 0) continue;

    ASSERT_EQ(TransferBufferSize(request), ExpectedTransferBufferSize(row));
    Bytes transfer(TransferBufferSize(request));
    PassThroughBlock block;
    // Whatever the memory held before, the block leaves with zeros where it
    // sets nothing.
    std::memset(&block, 0xA5, sizeof block);
    FillPassThroughBlock(request, address, transfer, block);

    EXPECT_EQ(block.sptd.Length, kWide ? 56 : 44);
    EXPECT_EQ(block.sptd.ScsiStatus, 0);
    EXPECT_EQ(block.sptd.PathId, 2);
    EXPECT_EQ(block.sptd.TargetId, 5);
    EXPECT_EQ(block.sptd.Lun, 7);
    EXPECT_EQ(block.sptd.CdbLength, row.cdb.size());
    EXPECT_EQ(block.sptd.SenseInfoLength, 32);
    EXPECT_EQ(block.sptd.DataIn, DataInValue(row));
    EXPECT_EQ(block.sptd.DataTransferLength,
              row.direction == DataDirection::kOut ? row.data_out.size() : row.data_in_length);
    EXPECT_EQ(block.sptd.TimeOutValue, row.timeout_seconds);
    EXPECT_EQ(block.sptd.DataBuffer, transfer.empty() ? nullptr : transfer.data());
    EXPECT_EQ(block.sptd.SenseInfoOffset, kWide ? 60u : 48u);
    EXPECT_EQ(Bytes(block.sptd.Cdb, block.sptd.Cdb + 16),
              Concat(row.cdb, Bytes(16 - row.cdb.size(), 0)));
    EXPECT_EQ(block.filler, 0u);
    EXPECT_EQ(Bytes(block.sense, block.sense + kSenseBytes), Bytes(kSenseBytes, 0));
    if (row.wire_direction == WireDirection::kOut) {
      EXPECT_EQ(Bytes(transfer.begin(), transfer.begin() + row.data_out.size()), row.data_out);
    }

    AnswerAsPortDriver(row.answer, block, transfer);
    const PassThroughResult result = ReadPassThroughAnswer(block, request, transfer);
    EXPECT_EQ(result.scsi_status, row.answer.status);
    EXPECT_EQ(result.sense, SenseBuffer(row.answer.sense));
    EXPECT_EQ(result.transferred, row.transferred);
    if (row.direction == DataDirection::kIn) {
      EXPECT_EQ(caller.data(), row.data_back);
    }
  }
}

TEST(PassThroughRequestTest, AddressQueryGivesTheAdapterAndThePositionOnIt) {
  SCSI_ADDRESS answer = EmptyScsiAddress();
  EXPECT_EQ(answer.Length, 8u);
  EXPECT_EQ(answer.PortNumber, 0);
  answer.PortNumber = 3;
  answer.PathId = 1;
  answer.TargetId = 4;
  answer.Lun = 9;
  const DiskPosition position = ReadScsiAddress(answer);
  EXPECT_EQ(position.adapter, 3u);
  EXPECT_EQ(position.address, (ScsiAddress{1, 4, 9}));
}

}  // namespace
}  // namespace vosk::scsi
