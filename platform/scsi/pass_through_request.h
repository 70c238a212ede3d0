// The requests the Windows backend hands to the SCSI port driver and the
// reading of its answers, kept apart from the calls that send them so that
// they build and are tested on both targets (on Linux over
// compat/scsi_port.h, on Windows over the toolchain's <ntddscsi.h>):
// the IOCTL_SCSI_PASS_THROUGH_DIRECT block of one command, the mapping of
// the block the driver gives back into a PassThroughResult, and the
// IOCTL_SCSI_GET_ADDRESS record. The check of a request is shared with the
// Linux backend, so that both refuse the same commands.
// Thread-safety: functions over the caller's memory only.
//
// The block, at the offsets of each width (x64 / x86):
//
//   0        SCSI_PASS_THROUGH_DIRECT            56 / 44 bytes, DataBuffer at 24 / 20
//   56 / 44  ULONG filler                        sense follows the structure plus 4
//   60 / 48  UCHAR sense[32]                     SenseInfoOffset
//   96 / 80  end
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "scsi/scsi_host.h"

#ifdef _WIN32
#include "vosk_platform.h"
// The SCSI port interface needs the base types and the ioctl codes first.
#include <winioctl.h>
// clang-format off
#include <ntddscsi.h>
// clang-format on
#else
#include "compat/scsi_port.h"
#endif

namespace vosk::scsi {

// The longest CDB the port driver's record holds.
inline constexpr std::size_t kMaxCdbBytes = 16;

// A data-out command is sent from a transfer buffer of one size, whatever
// it carries; the array library never sends more.
inline constexpr std::size_t kDataOutBufferSize = 65536;

struct PassThroughBlock {
  SCSI_PASS_THROUGH_DIRECT sptd;
  ULONG filler;
  UCHAR sense[kSenseBytes];
};

// Which way a command's bytes move on the wire: none for a command without
// bytes, whichever direction its request names.
enum class WireDirection { kNone, kIn, kOut };

WireDirection WireDirectionOf(const PassThroughRequest& request);

// 0 when the host can carry `request`; kHostErrorInvalidParameter for a CDB
// longer than kMaxCdbBytes or a data-out longer than kDataOutBufferSize.
[[nodiscard]] std::uint32_t CheckPassThroughRequest(const PassThroughRequest& request);

// The bytes of page-aligned memory the command is sent with: the data-in
// length, or kDataOutBufferSize for every data-out command, one that only
// acts included.
std::size_t TransferBufferSize(const PassThroughRequest& request);

// Fills every byte of `block` for `request` to the device at `address`:
// `transfer_buffer` (TransferBufferSize(request) bytes, null when 0) becomes
// its DataBuffer and receives the data-out bytes at its start.
// REQUIRES: CheckPassThroughRequest(request) == 0.
void FillPassThroughBlock(const PassThroughRequest& request, const ScsiAddress& address,
                          std::span<std::uint8_t> transfer_buffer, PassThroughBlock& block);

// The outcome the port driver wrote into `block`: its SCSI status, the sense
// bytes and the transfer count it reports. For data-in, the count is
// clamped to the request's buffer (a driver's count beyond it is not
// believed) and that many bytes are copied from `transfer_buffer` into
// `request.data`.
PassThroughResult ReadPassThroughAnswer(const PassThroughBlock& block,
                                        const PassThroughRequest& request,
                                        std::span<const std::uint8_t> transfer_buffer);

// The record IOCTL_SCSI_GET_ADDRESS fills, with its length set.
SCSI_ADDRESS EmptyScsiAddress();

// Where a disk sits: its adapter's number and its address on that adapter.
struct DiskPosition {
  std::uint32_t adapter = 0;
  ScsiAddress address;
};

DiskPosition ReadScsiAddress(const SCSI_ADDRESS& answer);

}  // namespace vosk::scsi
