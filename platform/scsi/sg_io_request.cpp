// The SG_IO header of one command and the reading of the kernel's answer;
// the contract is in the header. No state.
#include "scsi/sg_io_request.h"

#include <algorithm>

namespace vosk::scsi {
namespace {

// The SCSI mid-layer's host byte for a command the host timed out.
constexpr unsigned kDidTimeOut = 0x03;

int SgIoDirection(WireDirection direction) {
  switch (direction) {
    case WireDirection::kIn:
      return SG_DXFER_FROM_DEV;
    case WireDirection::kOut:
      return SG_DXFER_TO_DEV;
    case WireDirection::kNone:
      break;
  }
  return SG_DXFER_NONE;
}

}  // namespace

sg_io_hdr_t BuildSgIoHeader(const PassThroughRequest& request, SgIoBuffers& buffers) {
  std::copy(request.cdb.begin(), request.cdb.end(), buffers.cdb.begin());
  sg_io_hdr_t header{};
  header.interface_id = 'S';
  header.cmd_len = static_cast<unsigned char>(request.cdb.size());
  header.cmdp = buffers.cdb.data();
  header.mx_sb_len = static_cast<unsigned char>(buffers.sense.size());
  header.sbp = buffers.sense.data();
  header.dxfer_len = static_cast<unsigned int>(request.data.size());
  header.dxferp = request.data.data();
  header.dxfer_direction = SgIoDirection(WireDirectionOf(request));
  header.timeout = request.timeout_seconds * 1000;
  return header;
}

std::uint32_t ReadSgIoAnswer(const sg_io_hdr_t& header, const PassThroughRequest& request,
                             PassThroughResult& result) {
  if (header.host_status == kDidTimeOut) return kHostErrorTimeout;
  if (header.host_status != 0) return kHostErrorIoDevice;
  result = PassThroughResult{};
  result.scsi_status = header.status;
  std::copy_n(header.sbp, std::min<std::size_t>(header.mx_sb_len, kSenseBytes),
              result.sense.begin());
  const int residual = std::max(header.resid, 0);
  result.transferred = request.direction == DataDirection::kIn
                           ? header.dxfer_len - std::min<unsigned>(residual, header.dxfer_len)
                           : header.dxfer_len;
  return 0;
}

}  // namespace vosk::scsi
