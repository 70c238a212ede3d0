// The Linux backend's SG_IO form of every command of the shared table, held
// against the Windows port driver's form of the same command: the same
// refusals, the same bytes on the wire (CDB, direction, data, lengths,
// timeout, sense room) and, for the same device answer, the same status,
// sense, count and data back. Also the transport failures only SG_IO
// reports.
#include "scsi/sg_io_request.h"

#include <gtest/gtest.h>

#include "scsi/linux_host.h"
#include "scsi/pass_through_cases.h"
#include "testing/scoped_state_root.h"

namespace vosk::scsi {
namespace {

WireDirection FromSgIo(int direction) {
  switch (direction) {
    case SG_DXFER_FROM_DEV:
      return WireDirection::kIn;
    case SG_DXFER_TO_DEV:
      return WireDirection::kOut;
    case SG_DXFER_NONE:
      return WireDirection::kNone;
  }
  ADD_FAILURE() << "unexpected SG_IO direction " << direction;
  return WireDirection::kNone;
}

// Which way bytes move for a block: none when it moves no bytes.
WireDirection FromPortDriver(UCHAR data_in, ULONG length) {
  if (length == 0) return WireDirection::kNone;
  switch (data_in) {
    case SCSI_IOCTL_DATA_IN:
      return WireDirection::kIn;
    case SCSI_IOCTL_DATA_OUT:
      return WireDirection::kOut;
  }
  ADD_FAILURE() << "unexpected DataIn " << int{data_in};
  return WireDirection::kNone;
}

// What the kernel writes into a sent header for `answer`: the residue is
// what the device did not move, negative for a count beyond the buffer.
void AnswerAsKernel(const DeviceAnswer& answer, sg_io_hdr_t& header) {
  header.status = answer.status;
  header.masked_status = static_cast<unsigned char>(answer.status >> 1);
  header.sb_len_wr = static_cast<unsigned char>(answer.sense.size());
  std::copy(answer.sense.begin(), answer.sense.end(), header.sbp);
  std::copy(answer.data_in.begin(), answer.data_in.end(),
            static_cast<std::uint8_t*>(header.dxferp));
  header.resid = static_cast<int>(header.dxfer_len) - static_cast<int>(answer.reported_count);
}

TEST(SgIoRequestTest, SendsAndAnswersAsThePortDriverDoes) {
  for (const PassThroughCase& row : PassThroughCases()) {
    SCOPED_TRACE(row.name);
    CallerCommand port_caller(row);
    CallerCommand sg_io_caller(row);
    ASSERT_EQ(CheckPassThroughRequest(sg_io_caller.request()), row.refusal);
    if (row.refusal != 0) continue;

    Bytes transfer(TransferBufferSize(port_caller.request()));
    PassThroughBlock block;
    FillPassThroughBlock(port_caller.request(), {}, transfer, block);
    SgIoBuffers buffers;
    sg_io_hdr_t header = BuildSgIoHeader(sg_io_caller.request(), buffers);

    EXPECT_EQ(header.interface_id, 'S');
    EXPECT_EQ(Bytes(header.cmdp, header.cmdp + header.cmd_len), row.cdb);
    EXPECT_EQ(Bytes(block.sptd.Cdb, block.sptd.Cdb + block.sptd.CdbLength), row.cdb);
    EXPECT_EQ(FromSgIo(header.dxfer_direction), row.wire_direction);
    EXPECT_EQ(FromPortDriver(block.sptd.DataIn, block.sptd.DataTransferLength), row.wire_direction);
    EXPECT_EQ(header.dxfer_len, block.sptd.DataTransferLength);
    EXPECT_EQ(header.dxferp, sg_io_caller.request().data.data());
    EXPECT_EQ(header.timeout, row.timeout_seconds * 1000);
    EXPECT_EQ(header.timeout, block.sptd.TimeOutValue * 1000);
    EXPECT_EQ(header.mx_sb_len, block.sptd.SenseInfoLength);
    if (row.wire_direction == WireDirection::kOut) {
      const auto* sent = static_cast<const std::uint8_t*>(header.dxferp);
      EXPECT_EQ(Bytes(sent, sent + header.dxfer_len),
                Bytes(transfer.begin(), transfer.begin() + block.sptd.DataTransferLength));
    }

    AnswerAsPortDriver(row.answer, block, transfer);
    const PassThroughResult port_result =
        ReadPassThroughAnswer(block, port_caller.request(), transfer);
    AnswerAsKernel(row.answer, header);
    PassThroughResult sg_io_result;
    ASSERT_EQ(ReadSgIoAnswer(header, sg_io_caller.request(), sg_io_result), 0u);
    EXPECT_EQ(sg_io_result.scsi_status, row.answer.status);
    EXPECT_EQ(sg_io_result.scsi_status, port_result.scsi_status);
    EXPECT_EQ(sg_io_result.sense, SenseBuffer(row.answer.sense));
    EXPECT_EQ(sg_io_result.sense, port_result.sense);
    EXPECT_EQ(sg_io_result.transferred, row.transferred);
    EXPECT_EQ(sg_io_result.transferred, port_result.transferred);
    EXPECT_EQ(sg_io_caller.data(), port_caller.data());
  }
}

// The Linux backend checks a command before it opens the device: a refused
// one never reaches the missing device, a carried one fails on opening it.
TEST(SgIoRequestTest, LinuxHostRefusesWhatThePortDriverCannotCarry) {
  ScopedStateRoot root;
  LinuxScsiHost host(root.path(), root.path());
  const std::string absent_device = (root.path() / "sdz").string();
  for (const PassThroughCase& row : PassThroughCases()) {
    SCOPED_TRACE(row.name);
    CallerCommand caller(row);
    PassThroughResult result;
    EXPECT_EQ(host.PassThrough(absent_device, {}, caller.request(), result),
              row.refusal != 0 ? row.refusal : kHostErrorFileNotFound);
  }
}

TEST(SgIoRequestTest, HostFailuresAreHostErrors) {
  struct Failure {
    const char* name;
    unsigned short host_status;
    std::uint32_t host_error;
  };
  const Failure failures[] = {
      {"timed out", 0x03, kHostErrorTimeout},
      {"no connection", 0x01, kHostErrorIoDevice},
      {"bus reset", 0x08, kHostErrorIoDevice},
  };
  const PassThroughCase& inquiry = PassThroughCases().front();
  for (const Failure& failure : failures) {
    SCOPED_TRACE(failure.name);
    CallerCommand caller(inquiry);
    SgIoBuffers buffers;
    sg_io_hdr_t header = BuildSgIoHeader(caller.request(), buffers);
    header.host_status = failure.host_status;
    PassThroughResult result;
    EXPECT_EQ(ReadSgIoAnswer(header, caller.request(), result), failure.host_error);
  }
}

}  // namespace
}  // namespace vosk::scsi
