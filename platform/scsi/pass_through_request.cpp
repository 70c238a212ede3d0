// The port driver's request blocks and the reading of its answers; the
// contract and the block's layout are in the header. No state.
#include "scsi/pass_through_request.h"

#include <algorithm>
#include <cstring>

namespace vosk::scsi {
namespace {

// The records the port driver reads and writes, at the offsets Windows gives
// them on a target with pointers of this size: the same assertions hold
// against the compat declarations and against the toolchain's headers.
constexpr bool kWide = sizeof(void*) == 8;
static_assert(sizeof(SCSI_PASS_THROUGH_DIRECT) == (kWide ? 56 : 44));
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, Length) == 0);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, ScsiStatus) == 2);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, PathId) == 3);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, TargetId) == 4);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, Lun) == 5);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, CdbLength) == 6);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, SenseInfoLength) == 7);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, DataIn) == 8);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, DataTransferLength) == 12);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, TimeOutValue) == 16);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, DataBuffer) == (kWide ? 24 : 20));
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, SenseInfoOffset) == (kWide ? 32 : 24));
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, Cdb) == (kWide ? 36 : 28));
static_assert(sizeof(SCSI_PASS_THROUGH_DIRECT::Cdb) == kMaxCdbBytes);

static_assert(offsetof(PassThroughBlock, filler) == (kWide ? 56 : 44));
static_assert(offsetof(PassThroughBlock, sense) == sizeof(SCSI_PASS_THROUGH_DIRECT) + 4);
static_assert(sizeof(PassThroughBlock) == (kWide ? 96 : 80));

static_assert(sizeof(SCSI_ADDRESS) == 8);
static_assert(offsetof(SCSI_ADDRESS, PortNumber) == 4);
static_assert(offsetof(SCSI_ADDRESS, PathId) == 5);
static_assert(offsetof(SCSI_ADDRESS, TargetId) == 6);
static_assert(offsetof(SCSI_ADDRESS, Lun) == 7);

static_assert(SCSI_IOCTL_DATA_OUT == 0 && SCSI_IOCTL_DATA_IN == 1);

}  // namespace

WireDirection WireDirectionOf(const PassThroughRequest& request) {
  if (request.data.empty()) return WireDirection::kNone;
  return request.direction == DataDirection::kIn ? WireDirection::kIn : WireDirection::kOut;
}

std::uint32_t CheckPassThroughRequest(const PassThroughRequest& request) {
  if (request.cdb.size() > kMaxCdbBytes) return kHostErrorInvalidParameter;
  if (request.direction == DataDirection::kOut && request.data.size() > kDataOutBufferSize) {
    return kHostErrorInvalidParameter;
  }
  return 0;
}

std::size_t TransferBufferSize(const PassThroughRequest& request) {
  return request.direction == DataDirection::kIn ? request.data.size() : kDataOutBufferSize;
}

void FillPassThroughBlock(const PassThroughRequest& request, const ScsiAddress& address,
                          std::span<std::uint8_t> transfer_buffer, PassThroughBlock& block) {
  // Zeroed whole: the driver reads the filler and returns the sense bytes
  // it got, leaving the rest as it found it.
  std::memset(&block, 0, sizeof block);
  const bool data_in = request.direction == DataDirection::kIn;
  if (!data_in) std::copy(request.data.begin(), request.data.end(), transfer_buffer.begin());
  block.sptd.Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
  block.sptd.PathId = address.bus;
  block.sptd.TargetId = address.target;
  block.sptd.Lun = address.lun;
  block.sptd.CdbLength = static_cast<UCHAR>(request.cdb.size());
  block.sptd.SenseInfoLength = kSenseBytes;
  // A command that only acts is a data-out command of no bytes: with a
  // transfer length of 0 nothing moves whichever way it names.
  block.sptd.DataIn = data_in ? SCSI_IOCTL_DATA_IN : SCSI_IOCTL_DATA_OUT;
  block.sptd.DataTransferLength = static_cast<ULONG>(request.data.size());
  block.sptd.TimeOutValue = request.timeout_seconds;
  block.sptd.DataBuffer = transfer_buffer.empty() ? nullptr : transfer_buffer.data();
  block.sptd.SenseInfoOffset = offsetof(PassThroughBlock, sense);
  std::copy(request.cdb.begin(), request.cdb.end(), block.sptd.Cdb);
}

PassThroughResult ReadPassThroughAnswer(const PassThroughBlock& block,
                                        const PassThroughRequest& request,
                                        std::span<const std::uint8_t> transfer_buffer) {
  PassThroughResult result;
  result.scsi_status = block.sptd.ScsiStatus;
  std::memcpy(result.sense.data(), block.sense, kSenseBytes);
  result.transferred = block.sptd.DataTransferLength;
  if (request.direction == DataDirection::kIn) {
    const std::size_t copied =
        std::min({std::size_t{result.transferred}, request.data.size(), transfer_buffer.size()});
    std::copy_n(transfer_buffer.begin(), copied, request.data.begin());
    result.transferred = static_cast<std::uint32_t>(copied);
  }
  return result;
}

SCSI_ADDRESS EmptyScsiAddress() {
  SCSI_ADDRESS address{};
  address.Length = sizeof address;
  return address;
}

DiskPosition ReadScsiAddress(const SCSI_ADDRESS& answer) {
  return {answer.PortNumber, {answer.PathId, answer.TargetId, answer.Lun}};
}

}  // namespace vosk::scsi
