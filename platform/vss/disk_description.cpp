/*
 * Builds a VDS_LUN_INFORMATION for each disk the host reports by sending SCSI INQUIRY through
 * ScsiHost::PassThrough and parsing the answers into task-allocated blocks. ForEachHostDisk walks
 * the disk numbers. For each disk, Describe asks for the standard data, the supported-pages list,
 * the serial page when it is listed and the identification page, and the Apply parsers fill the
 * record; the interconnect is added last. InquireOnce and InquirePage write into one shared buffer
 * and one status out-parameter, so each answer must be parsed before the next one is asked. The
 * parsers check every length before reading and report failure through `reason` rather than by
 * throwing.
 */
#include "vss/disk_description.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "protocol/scsi_standard.h"
#include "protocol/sense.h"

namespace vosk::vss {
namespace {

// The first allocation length for every INQUIRY; InquirePage asks again for a VPD page longer than
// this.
constexpr std::uint16_t kInquiryRoom = 255;
constexpr int kInquiryAttempts = 16;
// The wait before a not-ready answer is tried again; unit attention is retried at once.
constexpr auto kNotReadyPause = std::chrono::milliseconds(10);
constexpr std::uint8_t kHighestCodeSet = VDSStorageIdCodeSetUtf8;
constexpr std::uint8_t kHighestDesignatorType = VDSStorageIdTypeScsiNameString;

void* Allocate(std::size_t size) {
  // A zero size asks for one byte, so a null result only ever means failure and is thrown as
  // bad_alloc.
  void* block = CoTaskMemAlloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

// A task-allocated text of `length` bytes of `data`, without trailing
// spaces or NULs.
char* Text(const std::uint8_t* data, std::size_t length) {
  while (length > 0 && (data[length - 1] == ' ' || data[length - 1] == 0)) --length;
  // One extra byte holds the terminator; a field of only spaces or NULs trims to length 0 and
  // becomes an empty string, not a null.
  auto* text = static_cast<char*>(Allocate(length + 1));
  std::memcpy(text, data, length);
  text[length] = '\0';
  return text;
}

// One VDS_IA_SCSI interconnect: the adapter as port, bus/target/LUN as
// address. Each pointer is stored once its block is there.
void AddScsiInterconnect(VDS_LUN_INFORMATION& info, std::uint32_t adapter,
                         const scsi::ScsiAddress& address) {
  auto* interconnect = static_cast<VDS_INTERCONNECT*>(Allocate(sizeof(VDS_INTERCONNECT)));
  std::memset(interconnect, 0, sizeof *interconnect);
  info.m_rgInterconnects = interconnect;
  info.m_cInterconnects = 1;
  interconnect->m_addressType = VDS_IA_SCSI;
  interconnect->m_pbPort = static_cast<BYTE*>(Allocate(1));
  interconnect->m_cbPort = 1;
  // The port is one byte, so only the low 8 bits of the adapter number are kept.
  interconnect->m_pbPort[0] = static_cast<BYTE>(adapter);
  interconnect->m_pbAddress = static_cast<BYTE*>(Allocate(3));
  interconnect->m_cbAddress = 3;
  interconnect->m_pbAddress[0] = address.bus;
  interconnect->m_pbAddress[1] = address.target;
  interconnect->m_pbAddress[2] = address.lun;
}

// The page length a VPD page's header gives. REQUIRES: the header is there.
std::size_t PageLength(std::span<const std::uint8_t> data) {
  // The length is two big-endian bytes: 0x01 then 0x28 gives 296.
  return static_cast<std::size_t>(data[scsi::kVpdPageLength]) << 8 | data[scsi::kVpdPageLength + 1];
}

// The bytes of VPD page `page` after its 4-byte header, checked against
// the length the header gives.
bool PageBody(std::span<const std::uint8_t> data, std::uint8_t page,
              std::span<const std::uint8_t>& body, std::string& reason) {
  char name[16];
  std::snprintf(name, sizeof name, "VPD page 0x%02x", page);
  // An answer too short for a header, or one for another page than asked, is malformed; for
  // example, {0, 0x81, 0, 0} given as page 0x80.
  if (data.size() < scsi::kVpdHeaderSize || data[scsi::kVpdPageCode] != page) {
    reason = std::string(name) + " is malformed";
    return false;
  }
  const std::size_t length = PageLength(data);
  // The subtraction cannot wrap because the header size was checked above; {0, 0x80, 0, 9, 'a'}
  // claims 9 bytes but holds 1, so it is refused.
  if (length > data.size() - scsi::kVpdHeaderSize) {
    reason = std::string(name) + " claims " + std::to_string(length) + " bytes but holds " +
             std::to_string(data.size() - scsi::kVpdHeaderSize);
    return false;
  }
  // Bytes past the claimed length are ignored, so padding after the page is never parsed.
  body = data.subspan(scsi::kVpdHeaderSize, length);
  return true;
}

bool SameText(const char* a, const char* b) {
  // Two nulls match; a null and a text never match, even when the text is empty.
  if (a == nullptr || b == nullptr) return a == b;
  return std::strcmp(a, b) == 0;
}

// Sends INQUIRY (page `page`, or the standard data when `vital` is false)
// for up to `room` bytes. Unit attention and not ready are answered again,
// up to kInquiryAttempts times, as a host's class driver does; the last
// answer counts.
std::uint32_t InquireOnce(scsi::ScsiHost& host, const std::string& path,
                          const scsi::ScsiAddress& address, bool vital, std::uint8_t page,
                          std::uint16_t room, std::vector<std::uint8_t>& data,
                          std::uint8_t& status) {
  std::uint8_t cdb[scsi::kInquiryCdbSize] = {scsi::kOpcodeInquiry};
  cdb[scsi::kInquiryCdbFlags] = vital ? scsi::kInquiryEvpd : 0;
  cdb[scsi::kInquiryCdbPage] = page;
  // The allocation length goes in big-endian: 255 as 0x00 0xFF, 300 as 0x01 0x2C.
  cdb[scsi::kInquiryCdbAllocation] = static_cast<std::uint8_t>(room >> 8);
  cdb[scsi::kInquiryCdbAllocation + 1] = static_cast<std::uint8_t>(room);
  for (int attempt = 1;; ++attempt) {
    // The buffer is refilled with zeros on each attempt, so a shorter retry answer cannot leave
    // bytes from an earlier one.
    data.assign(room, 0);
    scsi::PassThroughResult result;
    const std::uint32_t error =
        host.PassThrough(path, address, {cdb, scsi::DataDirection::kIn, data}, result);
    // A host error returns at once without setting `status`, so callers must check the returned
    // error first.
    if (error != 0) return error;
    status = result.scsi_status;
    // The buffer is cut to what the device sent, never more than was allocated.
    data.resize(std::min<std::size_t>(result.transferred, room));
    const std::uint8_t key = scsi::SenseKey(result.sense);
    // Returns 0 for any answer it stops on, including a check condition still present after the
    // last attempt; the caller judges `status`.
    if (status != scsi::kScsiStatusCheckCondition || attempt == kInquiryAttempts ||
        (key != scsi::kSenseKeyUnitAttention && key != scsi::kSenseKeyNotReady)) {
      return 0;
    }
    if (key == scsi::kSenseKeyNotReady) std::this_thread::sleep_for(kNotReadyPause);
  }
}

// A VPD page whole: asked for kInquiryRoom bytes first, and again for the
// length the page header gives when the page is longer.
std::uint32_t InquirePage(scsi::ScsiHost& host, const std::string& path,
                          const scsi::ScsiAddress& address, std::uint8_t page,
                          std::vector<std::uint8_t>& data, std::uint8_t& status) {
  std::uint32_t error = InquireOnce(host, path, address, true, page, kInquiryRoom, data, status);
  // A host error, a bad status or an answer shorter than the header is handed back as it is, for
  // Describe to judge.
  if (error != 0 || status != scsi::kScsiStatusGood || data.size() < scsi::kVpdHeaderSize) {
    return error;
  }
  const std::size_t whole = scsi::kVpdHeaderSize + PageLength(data);
  // Done when the page fits, or when the device sent fewer bytes than were asked for, since asking
  // again could not bring more.
  if (whole <= data.size() || data.size() < kInquiryRoom) return 0;
  // The allocation field is 16 bits, so a larger claim is capped at 0xFFFF; for example, 4 + 296 =
  // 300 is asked for as 300.
  const auto room = static_cast<std::uint16_t>(std::min<std::size_t>(whole, 0xFFFF));
  return InquireOnce(host, path, address, true, page, room, data, status);
}

}  // namespace

bool SameLun(const VDS_LUN_INFORMATION& a, const VDS_LUN_INFORMATION& b) {
  if (a.m_version != b.m_version || a.m_DeviceType != b.m_DeviceType ||
      a.m_DeviceTypeModifier != b.m_DeviceTypeModifier ||
      a.m_bCommandQueueing != b.m_bCommandQueueing || a.m_BusType != b.m_BusType ||
      !SameText(a.m_szVendorId, b.m_szVendorId) || !SameText(a.m_szProductId, b.m_szProductId) ||
      !SameText(a.m_szProductRevision, b.m_szProductRevision) ||
      !SameText(a.m_szSerialNumber, b.m_szSerialNumber) ||
      !IsEqualGUID(a.m_diskSignature, b.m_diskSignature)) {
    return false;
  }
  const auto& x = a.m_deviceIdDescriptor;
  const auto& y = b.m_deviceIdDescriptor;
  // A null array counts as no identifiers, whatever its count says.
  const ULONG count_x = x.m_rgIdentifiers ? x.m_cIdentifiers : 0;
  const ULONG count_y = y.m_rgIdentifiers ? y.m_cIdentifiers : 0;
  if (count_x != count_y) return false;
  // Identifiers are compared in order, so the same designators in another order make two LUNs
  // differ.
  for (ULONG i = 0; i < count_x; ++i) {
    const auto& p = x.m_rgIdentifiers[i];
    const auto& q = y.m_rgIdentifiers[i];
    // Zero-length identifiers match whatever their pointers are; otherwise a null on either side
    // makes them differ.
    if (p.m_CodeSet != q.m_CodeSet || p.m_Type != q.m_Type ||
        p.m_cbIdentifier != q.m_cbIdentifier ||
        (p.m_cbIdentifier > 0 &&
         (p.m_rgbIdentifier == nullptr || q.m_rgbIdentifier == nullptr ||
          std::memcmp(p.m_rgbIdentifier, q.m_rgbIdentifier, p.m_cbIdentifier) != 0))) {
      return false;
    }
  }
  return true;
}

bool ApplyStandardInquiry(std::span<const std::uint8_t> data, VDS_LUN_INFORMATION& info,
                          std::string& reason) {
  // This check keeps every field read below inside the answer.
  if (data.size() < scsi::kStandardInquirySize) {
    reason = "standard INQUIRY data of " + std::to_string(data.size()) + " bytes, fewer than 36";
    return false;
  }
  info.m_version = VER_VDS_LUN_INFORMATION;
  info.m_DeviceType = data[scsi::kInquiryDeviceType] & scsi::kInquiryDeviceTypeMask;
  info.m_DeviceTypeModifier = data[scsi::kInquiryModifier] & scsi::kInquiryModifierMask;
  info.m_bCommandQueueing = (data[scsi::kInquiryFlags] & scsi::kInquiryCmdQue) != 0;
  // The bus type is always SCSI here, whatever the device reports.
  info.m_BusType = VDSBusTypeScsi;
  info.m_szVendorId = Text(&data[scsi::kInquiryVendor], scsi::kInquiryVendorSize);
  info.m_szProductId = Text(&data[scsi::kInquiryProduct], scsi::kInquiryProductSize);
  info.m_szProductRevision = Text(&data[scsi::kInquiryRevision], scsi::kInquiryRevisionSize);
  return true;
}

bool ApplySerialNumberPage(std::span<const std::uint8_t> data, VDS_LUN_INFORMATION& info,
                           std::string& reason) {
  std::span<const std::uint8_t> body;
  if (!PageBody(data, scsi::kVpdUnitSerialNumber, body, reason)) return false;
  // The whole page body is the serial number; an empty body gives an empty text, not a null.
  info.m_szSerialNumber = Text(body.data(), body.size());
  return true;
}

bool ApplyDeviceIdentificationPage(std::span<const std::uint8_t> data, VDS_LUN_INFORMATION& info,
                                   std::string& reason) {
  std::span<const std::uint8_t> body;
  if (!PageBody(data, scsi::kVpdDeviceIdentification, body, reason)) return false;
  constexpr std::size_t kHeader = scsi::kDesignatorHeaderSize;
  std::vector<std::span<const std::uint8_t>> designators;
  // This first pass only checks and picks designators, so a malformed page is refused before any
  // block is allocated.
  for (std::size_t at = 0; at < body.size();) {
    if (body.size() - at < kHeader) {
      reason = "a designator header runs past the end of VPD page 0x83";
      return false;
    }
    const std::size_t size = body[at + scsi::kDesignatorLength];
    // The length byte counts only the bytes after the header; in a body of 6 bytes, a first
    // designator that claims 8 has only 2 left and is refused.
    if (size > body.size() - at - kHeader) {
      reason = "a designator runs past the end of VPD page 0x83";
      return false;
    }
    // Only the logical unit's own designators name it; a type outside the
    // VDS types has no identifier type to carry it, so it is left out.
    const std::uint8_t kind = body[at + scsi::kDesignatorKind];
    // The kind byte 0x93 has association bits set and is dropped; the type 0x0A is above the VDS
    // range and is dropped too.
    if ((kind & scsi::kDesignatorAssociationMask) == 0 &&
        (kind & scsi::kDesignatorTypeMask) <= kHighestDesignatorType) {
      designators.push_back(body.subspan(at, kHeader + size));
    }
    // Each step was checked to fit, so the loop ends exactly at the end of the body.
    at += kHeader + size;
  }
  auto& ids = info.m_deviceIdDescriptor;
  // The version is set even when no designator is kept; in that case the array and the count are
  // left untouched.
  ids.m_version = 1;
  if (designators.empty()) return true;
  ids.m_rgIdentifiers = static_cast<VDS_STORAGE_IDENTIFIER*>(
      Allocate(sizeof(VDS_STORAGE_IDENTIFIER) * designators.size()));
  // The array is zeroed before filling, so if a later allocation throws, the entries not yet
  // filled hold null pointers and zero lengths.
  std::memset(ids.m_rgIdentifiers, 0, sizeof(VDS_STORAGE_IDENTIFIER) * designators.size());
  ids.m_cIdentifiers = static_cast<ULONG>(designators.size());
  for (std::size_t i = 0; i < designators.size(); ++i) {
    const auto designator = designators[i];
    auto& identifier = ids.m_rgIdentifiers[i];
    const std::uint8_t code_set =
        designator[scsi::kDesignatorCodeSet] & scsi::kDesignatorCodeSetMask;
    // A code set above UTF-8, such as 0x0A, becomes the reserved value, but the designator is
    // still kept.
    identifier.m_CodeSet = static_cast<VDS_STORAGE_IDENTIFIER_CODE_SET>(
        code_set <= kHighestCodeSet ? code_set : std::uint8_t{VDSStorageIdCodeSetReserved});
    identifier.m_Type = static_cast<VDS_STORAGE_IDENTIFIER_TYPE>(designator[scsi::kDesignatorKind] &
                                                                 scsi::kDesignatorTypeMask);
    identifier.m_cbIdentifier = static_cast<ULONG>(designator.size() - kHeader);
    // A zero-length designator still gets a one-byte block through Allocate.
    identifier.m_rgbIdentifier = static_cast<BYTE*>(Allocate(identifier.m_cbIdentifier));
    std::memcpy(identifier.m_rgbIdentifier, designator.data() + kHeader, identifier.m_cbIdentifier);
  }
  return true;
}

namespace {

// Describes the disk whose number, path and position `disk` holds.
void Describe(scsi::ScsiHost& host, HostDisk& disk) {
  VDS_LUN_INFORMATION& info = disk.info.get();
  std::vector<std::uint8_t> data;
  std::uint8_t status = scsi::kScsiStatusGood;
  // True only when the host passed the command and the device answered good; a host error is the
  // only case that writes a reason here.
  const auto answered = [&](std::uint32_t error) {
    if (error != 0) {
      disk.reason = "the host refused INQUIRY with error " + std::to_string(error);
      return false;
    }
    return status == scsi::kScsiStatusGood;
  };
  // Each page call overwrites `data` and `status`, so each answer is parsed before the next page
  // is asked.
  const auto page = [&](std::uint8_t number_of_page) {
    return answered(InquirePage(host, disk.path, disk.address, number_of_page, data, status));
  };
  if (!answered(InquireOnce(host, disk.path, disk.address, false, 0, kInquiryRoom, data, status)) ||
      !ApplyStandardInquiry(data, info, disk.reason)) {
    // A bad status on standard INQUIRY leaves no reason from either step, so one is supplied here.
    if (disk.reason.empty()) disk.reason = "standard INQUIRY was refused";
    return;
  }
  bool has_serial = false;
  // The size and code checks guard against a good status with a short or foreign answer; a refused
  // list only means the serial page is skipped.
  if (page(scsi::kVpdSupportedPages) && data.size() >= scsi::kVpdHeaderSize &&
      data[scsi::kVpdPageCode] == scsi::kVpdSupportedPages) {
    const auto first = data.begin() + scsi::kVpdHeaderSize;
    // The search stops at the claimed length or at the bytes held, whichever is less.
    const auto end = first + static_cast<std::ptrdiff_t>(
                                 std::min(PageLength(data), data.size() - scsi::kVpdHeaderSize));
    has_serial = std::find(first, end, scsi::kVpdUnitSerialNumber) != end;
  }
  // The serial page is asked only when it is listed; then page 0x83 must succeed. Any failure
  // leaves described false.
  disk.described = (!has_serial || (page(scsi::kVpdUnitSerialNumber) &&
                                    ApplySerialNumberPage(data, info, disk.reason))) &&
                   page(scsi::kVpdDeviceIdentification) &&
                   ApplyDeviceIdentificationPage(data, info, disk.reason);
  if (!disk.described && disk.reason.empty()) disk.reason = "a VPD page was refused";
  // Only described disks get the interconnect.
  if (disk.described) AddScsiInterconnect(info, disk.adapter, disk.address);
}

// Walks the host's disk numbers, stopping where `visit` answers false.
// Throws HostError for a number the host cannot answer.
template <typename Visit>
void ForEachHostDisk(scsi::ScsiHost& host, Visit visit) {
  // Each number gets a fresh HostDisk, so nothing from an earlier disk carries over.
  for (std::uint32_t number = 0; number < scsi::kMaxDisks; ++number) {
    HostDisk disk;
    const std::uint32_t address_error =
        host.GetDiskAddress(number, disk.path, disk.adapter, disk.address);
    // No disk at a number is normal and is skipped; any other error throws, which ends the walk
    // and loses what callers had gathered.
    if (address_error == scsi::kHostErrorFileNotFound) continue;
    if (address_error != 0) {
      throw HostError("the host cannot say whether it has disk " + std::to_string(number) +
                          " (host error " + std::to_string(address_error) + ")",
                      address_error);
    }
    disk.disk_number = number;
    if (!visit(disk)) return;
  }
}

// The host's disks, each described unless `known` holds it already at the
// same number, path and position.
std::vector<HostDisk> DescribeDisksExcept(scsi::ScsiHost& host,
                                          const std::vector<HostDisk>& known) {
  std::vector<HostDisk> disks;
  ForEachHostDisk(host, [&](HostDisk& disk) {
    // All four must match; a disk at the same number with another path or address is described
    // again.
    const bool seen = std::any_of(known.begin(), known.end(), [&](const HostDisk& k) {
      return k.disk_number == disk.disk_number && k.path == disk.path &&
             k.adapter == disk.adapter && k.address == disk.address;
    });
    if (!seen) {
      // Disks that fail to describe are kept as well, with described false and their reason.
      Describe(host, disk);
      disks.push_back(std::move(disk));
    }
    return true;
  });
  return disks;
}

}  // namespace

std::vector<HostDisk> DescribeHostDisks(scsi::ScsiHost& host) {
  // An empty `known` makes every disk new.
  return DescribeDisksExcept(host, {});
}

std::optional<HostDisk> DescribeHostDisk(scsi::ScsiHost& host, const std::string& path) {
  std::optional<HostDisk> found;
  ForEachHostDisk(host, [&](HostDisk& disk) {
    // Disks before the match are passed over without any INQUIRY.
    if (disk.path != path) return true;
    Describe(host, disk);
    found = std::move(disk);
    // The walk stops at the first disk with this path, so later numbers are never asked and cannot
    // throw.
    return false;
  });
  return found;
}

std::vector<HostDisk> DescribeArrivedDisks(scsi::ScsiHost& host,
                                           const std::vector<HostDisk>& known) {
  // Disks in `known` that have gone are not reported; only new ones are returned.
  return DescribeDisksExcept(host, known);
}

}  // namespace vosk::vss
