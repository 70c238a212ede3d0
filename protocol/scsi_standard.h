// The standard SCSI values the array and its hosts use: status codes, sense
// keys and the additional sense codes the array answers with, the INQUIRY
// command, its standard data and the VPD pages the system reads. Constants
// only, usable from the C-style array control library.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vosk::scsi {

// The SCSI status codes (SAM) the system tells apart.
inline constexpr std::uint8_t kScsiStatusGood = 0x00;
inline constexpr std::uint8_t kScsiStatusCheckCondition = 0x02;
inline constexpr std::uint8_t kScsiStatusBusy = 0x08;
inline constexpr std::uint8_t kScsiStatusTaskAborted = 0x40;

// Sense keys.
inline constexpr std::uint8_t kSenseKeyNotReady = 0x02;
inline constexpr std::uint8_t kSenseKeyIllegalRequest = 0x05;
inline constexpr std::uint8_t kSenseKeyUnitAttention = 0x06;
inline constexpr std::uint8_t kSenseKeyAbortedCommand = 0x0B;

// A sense key with its additional sense code and qualifier.
struct SenseCode {
  std::uint8_t key = 0;
  std::uint8_t asc = 0;
  std::uint8_t ascq = 0;
  bool operator==(const SenseCode&) const = default;
};

// The conditions the array reports, with the key it reports each under.
inline constexpr SenseCode kNotReadyManualIntervention = {kSenseKeyNotReady, 0x04, 0x03};
inline constexpr SenseCode kParameterListLengthError = {kSenseKeyIllegalRequest, 0x1A, 0x00};
inline constexpr SenseCode kInvalidCommandOperationCode = {kSenseKeyIllegalRequest, 0x20, 0x00};
inline constexpr SenseCode kInvalidFieldInCdb = {kSenseKeyIllegalRequest, 0x24, 0x00};
inline constexpr SenseCode kInvalidFieldInParameterList = {kSenseKeyIllegalRequest, 0x26, 0x00};
inline constexpr SenseCode kParameterNotSupported = {kSenseKeyIllegalRequest, 0x26, 0x01};
inline constexpr SenseCode kParameterValueInvalid = {kSenseKeyIllegalRequest, 0x26, 0x02};
inline constexpr SenseCode kReportedLunsDataChanged = {kSenseKeyUnitAttention, 0x3F, 0x0E};
inline constexpr SenseCode kInsufficientResources = {kSenseKeyAbortedCommand, 0x55, 0x03};

// Sense data formats (byte 0, without the VALID bit 0x80): fixed carries
// the key in byte 2 and ASC/ASCQ in bytes 12 and 13; descriptor carries the
// key in byte 1 and ASC/ASCQ in bytes 2 and 3. Each has a current and a
// deferred form.
inline constexpr std::uint8_t kSenseFormatMask = 0x7F;
inline constexpr std::uint8_t kSenseFixedCurrent = 0x70;
inline constexpr std::uint8_t kSenseFixedDeferred = 0x71;
inline constexpr std::uint8_t kSenseDescriptorCurrent = 0x72;
inline constexpr std::uint8_t kSenseDescriptorDeferred = 0x73;
inline constexpr std::uint8_t kSenseKeyMask = 0x0F;

// Fixed-format sense data as the array sends it (18 bytes):
//   0   1    response code 0x70 (current)
//   2   1    sense key
//   7   1    additional sense length: the bytes after byte 7 (10)
//   12  1    ASC
//   13  1    ASCQ
// every other byte zero.
inline constexpr std::size_t kFixedSenseSize = 18;
inline constexpr std::size_t kFixedSenseKey = 2;
inline constexpr std::size_t kFixedSenseAdditionalLength = 7;
inline constexpr std::size_t kFixedSenseAsc = 12;
inline constexpr std::size_t kFixedSenseAscq = 13;
static_assert(kFixedSenseAdditionalLength + 1 + 10 == kFixedSenseSize);
// Descriptor-format sense data: the key byte (the key in its low four
// bits, the rest reserved), ASC and ASCQ in bytes 1 to 3; byte 7 the
// additional length (no descriptors: 0, so 8 bytes in all).
inline constexpr std::size_t kDescriptorSenseSize = 8;
inline constexpr std::size_t kDescriptorSenseKey = 1;
inline constexpr std::size_t kDescriptorSenseAsc = 2;
inline constexpr std::size_t kDescriptorSenseAscq = 3;

// INQUIRY (6-byte CDB):
//   0   1    opcode 0x12
//   1   1    EVPD in bit 0; the other bits zero
//   2   1    page code (zero without EVPD)
//   3   2    allocation length, big-endian
//   5   1    control
inline constexpr std::uint8_t kOpcodeInquiry = 0x12;
inline constexpr std::size_t kInquiryCdbSize = 6;
inline constexpr std::size_t kInquiryCdbFlags = 1;
inline constexpr std::size_t kInquiryCdbPage = 2;
inline constexpr std::size_t kInquiryCdbAllocation = 3;
inline constexpr std::uint8_t kInquiryEvpd = 0x01;

// The control byte, the last of every CDB: NACA (bit 2) asks for the
// auto contingent allegiance the device does not offer (NormACA 0).
inline constexpr std::uint8_t kControlNaca = 0x04;

// The commands a host sends a disk before anything else, with the fields
// the device reads:
//   TEST UNIT READY (6)    nothing but the control byte
//   REQUEST SENSE (6)      byte 1 bit 0 DESC (descriptor format), byte 4 allocation length
//   MODE SENSE (6)         byte 1 bit 3 DBD, byte 2 page control (bits 6-7) and page
//                          code (bits 0-5), byte 3 subpage, byte 4 allocation length
//   READ CAPACITY (10)     bytes 2-5 LBA (zero), byte 8 bit 0 PMI (zero)
//   READ CAPACITY (16)     opcode 0x9E service action 0x10 (byte 1, bits 0-4), bytes
//                          2-9 LBA (zero), bytes 10-13 allocation length, byte 14 bit
//                          0 PMI (zero)
//   REPORT LUNS (12)       byte 2 select report (0 to 2), bytes 6-9 allocation length
//                          (at least 16)
inline constexpr std::uint8_t kOpcodeTestUnitReady = 0x00;
inline constexpr std::uint8_t kOpcodeRequestSense = 0x03;
inline constexpr std::uint8_t kOpcodeModeSense6 = 0x1A;
inline constexpr std::uint8_t kOpcodeReadCapacity10 = 0x25;
inline constexpr std::uint8_t kOpcodeServiceActionIn16 = 0x9E;
inline constexpr std::uint8_t kServiceActionReadCapacity16 = 0x10;
inline constexpr std::uint8_t kServiceActionMask = 0x1F;
inline constexpr std::uint8_t kOpcodeReportLuns = 0xA0;
inline constexpr std::uint8_t kRequestSenseDesc = 0x01;
inline constexpr std::uint8_t kModeSenseDbd = 0x08;
inline constexpr std::uint8_t kModePageCodeMask = 0x3F;
inline constexpr std::uint8_t kModePageControlShift = 6;
inline constexpr std::uint8_t kModePageCaching = 0x08;
inline constexpr std::uint8_t kModePageAll = 0x3F;
inline constexpr std::uint8_t kModePageCachingLength = 0x12;
inline constexpr std::uint8_t kModePageControlSaved = 3;
inline constexpr std::uint32_t kLogicalBlockSize = 512;
inline constexpr std::size_t kReadCapacity10Size = 8;
inline constexpr std::size_t kReadCapacity16Size = 32;
inline constexpr std::size_t kReportLunsHeaderSize = 8;
inline constexpr std::size_t kReportLunsEntrySize = 8;
// The sense an ILLEGAL REQUEST for a saved mode page the device keeps none
// of answers, and the NO SENSE a REQUEST SENSE answers when nothing is
// pending.
inline constexpr SenseCode kSavingParametersNotSupported = {kSenseKeyIllegalRequest, 0x39, 0x00};
inline constexpr SenseCode kNoSense = {0x00, 0x00, 0x00};

// Standard INQUIRY data (36 bytes):
//   0   1    peripheral qualifier (bits 5-7) and device type (bits 0-4)
//   1   1    device type modifier (bits 0-6)
//   2   1    version
//   3   1    response data format
//   4   1    additional length: the bytes after byte 4
//   7   1    flags; kInquiryCmdQue: the device queues commands
//   8   8    vendor, space-padded
//   16  16   product, space-padded
//   32  4    product revision
inline constexpr std::size_t kStandardInquirySize = 36;
inline constexpr std::size_t kInquiryDeviceType = 0;
inline constexpr std::uint8_t kInquiryDeviceTypeMask = 0x1F;
inline constexpr std::size_t kInquiryModifier = 1;
inline constexpr std::uint8_t kInquiryModifierMask = 0x7F;
inline constexpr std::size_t kInquiryVersion = 2;
inline constexpr std::size_t kInquiryResponseFormat = 3;
inline constexpr std::size_t kInquiryAdditionalLength = 4;
inline constexpr std::size_t kInquiryFlags = 7;
inline constexpr std::uint8_t kInquiryCmdQue = 0x02;
inline constexpr std::size_t kInquiryVendor = 8;
inline constexpr std::size_t kInquiryVendorSize = 8;
inline constexpr std::size_t kInquiryProduct = 16;
inline constexpr std::size_t kInquiryProductSize = 16;
inline constexpr std::size_t kInquiryRevision = 32;
inline constexpr std::size_t kInquiryRevisionSize = 4;
static_assert(kInquiryVendor + kInquiryVendorSize == kInquiryProduct);
static_assert(kInquiryProduct + kInquiryProductSize == kInquiryRevision);
static_assert(kInquiryRevision + kInquiryRevisionSize == kStandardInquirySize);

// A VPD page: a 4-byte header, then the page's body.
//   0   1    peripheral qualifier and device type
//   1   1    page code
//   2   2    page length: the bytes after the header, big-endian
inline constexpr std::size_t kVpdHeaderSize = 4;
inline constexpr std::size_t kVpdPageCode = 1;
inline constexpr std::size_t kVpdPageLength = 2;
inline constexpr std::uint8_t kVpdSupportedPages = 0x00;
inline constexpr std::uint8_t kVpdUnitSerialNumber = 0x80;
inline constexpr std::uint8_t kVpdDeviceIdentification = 0x83;

// A designator of the device identification page: a 4-byte header, then
// the identifier.
//   0   1    protocol identifier (bits 4-7), code set (bits 0-3)
//   1   1    PIV (bit 7), association (bits 4-5), designator type (bits 0-3)
//   3   1    designator length
// Association 0 is the addressed logical unit; the others describe its port
// or target.
inline constexpr std::size_t kDesignatorHeaderSize = 4;
inline constexpr std::size_t kDesignatorCodeSet = 0;
inline constexpr std::size_t kDesignatorKind = 1;
inline constexpr std::size_t kDesignatorLength = 3;
inline constexpr std::uint8_t kDesignatorCodeSetMask = 0x0F;
inline constexpr std::uint8_t kDesignatorAssociationMask = 0x30;
inline constexpr std::uint8_t kDesignatorTypeMask = 0x0F;
inline constexpr std::uint8_t kCodeSetBinary = 0x01;
inline constexpr std::uint8_t kDesignatorTypeVendorSpecific = 0x00;
inline constexpr std::uint8_t kDesignatorTypeNaa = 0x03;

}  // namespace vosk::scsi
