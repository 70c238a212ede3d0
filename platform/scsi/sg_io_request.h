// The Linux backend's form of one pass-through command, kept apart from the
// SG_IO ioctl that sends it so that what it asks for and how its answer is
// read are tested beside the Windows port driver's form of the same command
// (pass_through_request.h): the filling of an sg_io_hdr and the mapping of
// the header the kernel gives back into a PassThroughResult.
// Thread-safety: functions over the caller's memory only.
#pragma once

#include <scsi/sg.h>

#include <array>
#include <cstdint>

#include "scsi/pass_through_request.h"
#include "scsi/scsi_host.h"

namespace vosk::scsi {

// What a header points at besides the caller's data: a copy of the CDB,
// because the header's pointer to it is not const, and the sense buffer.
struct SgIoBuffers {
  std::array<std::uint8_t, kMaxCdbBytes> cdb{};
  std::array<std::uint8_t, kSenseBytes> sense{};
};

// The header of `request`, pointing at `buffers` and at `request.data`,
// which must both outlive its use.
// REQUIRES: CheckPassThroughRequest(request) == 0.
sg_io_hdr_t BuildSgIoHeader(const PassThroughRequest& request, SgIoBuffers& buffers);

// The outcome the kernel wrote into `header`: 0 with `result` filled (the
// device's status, the sense bytes, and the bytes transferred: for data-in
// the request's length less the residue the kernel reports), or the host
// error of a transport that did not deliver the command (timed out:
// kHostErrorTimeout; any other host failure: kHostErrorIoDevice).
[[nodiscard]] std::uint32_t ReadSgIoAnswer(const sg_io_hdr_t& header,
                                           const PassThroughRequest& request,
                                           PassThroughResult& result);

}  // namespace vosk::scsi
