// Reads the answer of the Windows port driver's IOCTL_SCSI_GET_INQUIRY_DATA
// (SCSI_ADAPTER_BUS_INFO followed by chains of SCSI_INQUIRY_DATA records) by
// offset, so that it is checked on every target. Every offset and length is
// checked against the buffer; a chain that leaves the buffer, or comes back
// to an offset already read, ends there with what was read up to there.
//
//   SCSI_ADAPTER_BUS_INFO: u8 NumberOfBuses, 3 bytes padding,
//                          then NumberOfBuses x SCSI_BUS_DATA (8 bytes each)
//   SCSI_BUS_DATA:         u8 NumberOfLogicalUnits, u8 InitiatorBusId,
//                          2 bytes padding, u32 InquiryDataOffset
//   SCSI_INQUIRY_DATA:     u8 PathId, u8 TargetId, u8 Lun, u8 DeviceClaimed,
//                          u32 InquiryDataLength, u32 NextInquiryDataOffset,
//                          InquiryDataLength bytes of INQUIRY data
// Offsets count from the start of the buffer; 0 ends a bus's chain.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "scsi/scsi_host.h"

namespace vosk::scsi {

inline constexpr std::size_t kInquiryBufferSize = 16384;

std::vector<InquiryRecord> ParseAdapterBusInfo(std::span<const std::uint8_t> buffer);

}  // namespace vosk::scsi
