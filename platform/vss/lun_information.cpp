/*
 * Builds VDS_LUN_INFORMATION records for the host's disks from SCSI INQUIRY sent through a
 * ScsiHost: the standard data, and VPD pages 0x00, 0x80 and 0x83. DescribeHostDisks runs the
 * sequence for each disk. Inquire fills one shared buffer, and each Apply parser checks lengths
 * before it copies fields into task-memory blocks from Allocate and Text. LunInformation owns the
 * resulting record. Reset frees every pointed-to block, moves hand the pointers over and zero the
 * source, and Clone rebuilds each block. SameLun compares two records field by field, identifier
 * bytes included.
 */
#include "vss/lun_information.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace vosk::vss {
namespace {

constexpr std::uint8_t kInquiry = 0x12;
// The allocation length for every INQUIRY goes into a single CDB byte, so 255 is the most one
// request can ask for; the answer buffer is sized to match.
constexpr std::uint32_t kInquiryRoom = 255;
// Standard data must reach byte 35, the last byte of the revision field, before any field is read.
constexpr std::size_t kStandardInquiryLength = 36;

void* Allocate(std::size_t size) {
  // A size of zero still asks for one byte, so a zero-length text or identifier still gets its own
  // block. A failure surfaces as std::bad_alloc, never as a null pointer.
  void* block = CoTaskMemAlloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

// A task-allocated text of `length` bytes of `data`, without trailing
// spaces or NULs.
char* Text(const std::uint8_t* data, std::size_t length) {
  while (length > 0 && (data[length - 1] == ' ' || data[length - 1] == 0)) --length;
  // Example: the 8 bytes ABC followed by five spaces trim to length 3, giving a 4-byte block. A
  // field of only spaces or NULs becomes an empty text, not null.
  auto* text = static_cast<char*>(Allocate(length + 1));
  std::memcpy(text, data, length);
  text[length] = '\0';
  return text;
}

char* CopyText(const char* text) {
  // A null text stays null, so Clone keeps absent fields absent.
  return text ? Text(reinterpret_cast<const std::uint8_t*>(text), std::strlen(text)) : nullptr;
}

bool SameText(const char* a, const char* b) {
  // Two null texts match; a null and a non-null text never do.
  if (a == nullptr || b == nullptr) return a == b;
  return std::strcmp(a, b) == 0;
}

// Sends INQUIRY (page `page`, or the standard data when `vital` is false).
std::uint32_t Inquire(scsi::ScsiHost& host, const std::string& path,
                      const scsi::ScsiAddress& address, bool vital, std::uint8_t page,
                      std::vector<std::uint8_t>& data, std::uint8_t& status) {
  // Byte 1 sets the EVPD bit when a VPD page is wanted; for standard data callers pass page 0.
  const std::uint8_t cdb[6] = {kInquiry, static_cast<std::uint8_t>(vital ? 1 : 0), page,
                               0,        static_cast<std::uint8_t>(kInquiryRoom),  0};
  // The buffer is zeroed to full room, then shrunk to the bytes actually transferred, so parsers
  // check their lengths against what the device sent.
  data.assign(kInquiryRoom, 0);
  scsi::PassThroughResult result;
  const std::uint32_t error =
      host.PassThrough(path, address, {cdb, scsi::DataDirection::kIn, data}, result);
  // On a transport error, status is left unchanged and data still holds 255 zero bytes, so callers
  // test the returned error first.
  if (error != 0) return error;
  status = result.scsi_status;
  data.resize(result.transferred);
  return 0;
}

}  // namespace

// All pointers null and all counts zero is the state in which Reset frees nothing.
LunInformation::LunInformation() { std::memset(&info_, 0, sizeof info_); }

LunInformation::~LunInformation() { Reset(); }

LunInformation::LunInformation(LunInformation&& other) noexcept : info_(other.info_) {
  std::memset(&other.info_, 0, sizeof other.info_);
}

LunInformation& LunInformation::operator=(LunInformation&& other) noexcept {
  if (this != &other) {
    // Blocks already owned are freed before taking the other's; the self-check keeps a self-move
    // from freeing what it would then copy.
    Reset();
    info_ = other.info_;
    std::memset(&other.info_, 0, sizeof other.info_);
  }
  return *this;
}

void LunInformation::Reset() {
  for (char* text : {info_.m_szVendorId, info_.m_szProductId, info_.m_szProductRevision,
                     info_.m_szSerialNumber}) {
    CoTaskMemFree(text);
  }
  auto& ids = info_.m_deviceIdDescriptor;
  // An array is walked only when its pointer is non-null, so a null array frees nothing element by
  // element, whatever its count.
  for (ULONG i = 0; ids.m_rgIdentifiers != nullptr && i < ids.m_cIdentifiers; ++i) {
    CoTaskMemFree(ids.m_rgIdentifiers[i].m_rgbIdentifier);
  }
  CoTaskMemFree(ids.m_rgIdentifiers);
  for (ULONG i = 0; info_.m_rgInterconnects != nullptr && i < info_.m_cInterconnects; ++i) {
    CoTaskMemFree(info_.m_rgInterconnects[i].m_pbPort);
    CoTaskMemFree(info_.m_rgInterconnects[i].m_pbAddress);
  }
  CoTaskMemFree(info_.m_rgInterconnects);
  // Clearing lets Reset run again, as the destructor does after an explicit call, without freeing
  // anything twice.
  std::memset(&info_, 0, sizeof info_);
}

LunInformation LunInformation::Clone() const {
  LunInformation copy;
  VDS_LUN_INFORMATION& to = copy.info_;
  to = info_;
  // The assignment above also copied the source's pointers. Nulling them before the first
  // allocation means a throwing copy makes the destructor of copy free only the clone's blocks,
  // never the source's.
  to.m_szVendorId = to.m_szProductId = to.m_szProductRevision = to.m_szSerialNumber = nullptr;
  to.m_deviceIdDescriptor.m_rgIdentifiers = nullptr;
  to.m_deviceIdDescriptor.m_cIdentifiers = 0;
  to.m_rgInterconnects = nullptr;
  to.m_cInterconnects = 0;
  to.m_szVendorId = CopyText(info_.m_szVendorId);
  to.m_szProductId = CopyText(info_.m_szProductId);
  to.m_szProductRevision = CopyText(info_.m_szProductRevision);
  to.m_szSerialNumber = CopyText(info_.m_szSerialNumber);
  const auto& ids = info_.m_deviceIdDescriptor;
  if (ids.m_rgIdentifiers != nullptr && ids.m_cIdentifiers > 0) {
    to.m_deviceIdDescriptor.m_rgIdentifiers = static_cast<VDS_STORAGE_IDENTIFIER*>(
        Allocate(sizeof(VDS_STORAGE_IDENTIFIER) * ids.m_cIdentifiers));
    std::memset(to.m_deviceIdDescriptor.m_rgIdentifiers, 0,
                sizeof(VDS_STORAGE_IDENTIFIER) * ids.m_cIdentifiers);
    to.m_deviceIdDescriptor.m_cIdentifiers = ids.m_cIdentifiers;
    for (ULONG i = 0; i < ids.m_cIdentifiers; ++i) {
      const auto& from = ids.m_rgIdentifiers[i];
      auto& into = to.m_deviceIdDescriptor.m_rgIdentifiers[i];
      into = from;
      // Each identifier gets its own block, one byte when its length is zero; bytes are copied
      // only when the source has them.
      into.m_rgbIdentifier = static_cast<BYTE*>(Allocate(from.m_cbIdentifier));
      if (from.m_rgbIdentifier != nullptr)
        std::memcpy(into.m_rgbIdentifier, from.m_rgbIdentifier, from.m_cbIdentifier);
    }
  }
  if (info_.m_rgInterconnects != nullptr && info_.m_cInterconnects > 0) {
    to.m_rgInterconnects =
        static_cast<VDS_INTERCONNECT*>(Allocate(sizeof(VDS_INTERCONNECT) * info_.m_cInterconnects));
    std::memset(to.m_rgInterconnects, 0, sizeof(VDS_INTERCONNECT) * info_.m_cInterconnects);
    to.m_cInterconnects = info_.m_cInterconnects;
    for (ULONG i = 0; i < info_.m_cInterconnects; ++i) {
      const auto& from = info_.m_rgInterconnects[i];
      auto& into = to.m_rgInterconnects[i];
      into.m_addressType = from.m_addressType;
      // Only the address type is copied as a value; port and address bytes each go to a fresh
      // block, with their lengths copied alongside.
      into.m_pbPort = static_cast<BYTE*>(Allocate(from.m_cbPort));
      into.m_cbPort = from.m_cbPort;
      if (from.m_pbPort) std::memcpy(into.m_pbPort, from.m_pbPort, from.m_cbPort);
      into.m_pbAddress = static_cast<BYTE*>(Allocate(from.m_cbAddress));
      into.m_cbAddress = from.m_cbAddress;
      if (from.m_pbAddress) std::memcpy(into.m_pbAddress, from.m_pbAddress, from.m_cbAddress);
    }
  }
  return copy;
}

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
  // A null array counts as zero identifiers whatever its count says, so it matches an empty array.
  const ULONG count_x = x.m_rgIdentifiers ? x.m_cIdentifiers : 0;
  const ULONG count_y = y.m_rgIdentifiers ? y.m_cIdentifiers : 0;
  if (count_x != count_y) return false;
  for (ULONG i = 0; i < count_x; ++i) {
    const auto& p = x.m_rgIdentifiers[i];
    const auto& q = y.m_rgIdentifiers[i];
    // Identifiers must agree in code set, type, length and order. Zero-length ones match without
    // being read. A nonzero length with a missing buffer on either side counts as different.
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
  if (data.size() < kStandardInquiryLength) {
    reason = "standard INQUIRY data of " + std::to_string(data.size()) + " bytes, fewer than 36";
    return false;
  }
  // As this code reads the layout: device type is the low five bits of byte 0, the modifier the
  // low seven bits of byte 1, and command queueing bit 1 of byte 7.
  info.m_version = VER_VDS_LUN_INFORMATION;
  info.m_DeviceType = data[0] & 0x1F;
  info.m_DeviceTypeModifier = data[1] & 0x7F;
  info.m_bCommandQueueing = (data[7] & 0x02) != 0;
  info.m_BusType = VDSBusTypeScsi;
  // Vendor, product and revision are fixed-width padded fields at bytes 8-15, 16-31 and 32-35.
  info.m_szVendorId = Text(&data[8], 8);
  info.m_szProductId = Text(&data[16], 16);
  info.m_szProductRevision = Text(&data[32], 4);
  return true;
}

bool ApplySerialNumberPage(std::span<const std::uint8_t> data, VDS_LUN_INFORMATION& info,
                           std::string& reason) {
  if (data.size() < 4 || data[1] != 0x80) {
    reason = "VPD page 0x80 is malformed";
    return false;
  }
  // The page length is big-endian in bytes 2 and 3 and counts the bytes after the 4-byte header.
  // Example: a 14-byte answer holds 10; a claim of 10 passes, while 12 fails with "claims 12 bytes
  // but holds 10".
  const std::size_t length = static_cast<std::size_t>(data[2]) << 8 | data[3];
  if (length > data.size() - 4) {
    reason = "VPD page 0x80 claims " + std::to_string(length) + " bytes but holds " +
             std::to_string(data.size() - 4);
    return false;
  }
  info.m_szSerialNumber = Text(&data[4], length);
  return true;
}

bool ApplyDeviceIdentificationPage(std::span<const std::uint8_t> data, VDS_LUN_INFORMATION& info,
                                   std::string& reason) {
  if (data.size() < 4 || data[1] != 0x83) {
    reason = "VPD page 0x83 is malformed";
    return false;
  }
  const std::size_t length = static_cast<std::size_t>(data[2]) << 8 | data[3];
  if (length > data.size() - 4) {
    reason = "VPD page 0x83 claims " + std::to_string(length) + " bytes but holds " +
             std::to_string(data.size() - 4);
    return false;
  }
  // Designators are first collected as views into data, so the identifier array can be allocated
  // at its final size.
  std::vector<std::span<const std::uint8_t>> designators;
  // Each designator has a 4-byte header whose byte 3 gives the body length, and the walk stops at
  // the page's claimed end. Example: length 12 with one designator of size 8 visits at = 4, then
  // 16, and stops.
  for (std::size_t at = 4; at < 4 + length;) {
    // Fewer than four bytes left means a truncated header; rejecting it keeps data[at + 3] inside
    // the page.
    if (4 + length - at < 4) {
      reason = "a designator header runs past the end of VPD page 0x83";
      return false;
    }
    const std::size_t size = data[at + 3];
    if (size > 4 + length - at - 4) {
      reason = "a designator runs past the end of VPD page 0x83";
      return false;
    }
    designators.push_back(data.subspan(at, 4 + size));
    at += 4 + size;
  }
  auto& ids = info.m_deviceIdDescriptor;
  // The version is set even when the page has no designators; the array and count are then left
  // untouched.
  ids.m_version = 1;
  if (designators.empty()) return true;
  ids.m_rgIdentifiers = static_cast<VDS_STORAGE_IDENTIFIER*>(
      Allocate(sizeof(VDS_STORAGE_IDENTIFIER) * designators.size()));
  std::memset(ids.m_rgIdentifiers, 0, sizeof(VDS_STORAGE_IDENTIFIER) * designators.size());
  ids.m_cIdentifiers = static_cast<ULONG>(designators.size());
  for (std::size_t i = 0; i < designators.size(); ++i) {
    const auto designator = designators[i];
    auto& identifier = ids.m_rgIdentifiers[i];
    identifier.m_CodeSet = static_cast<VDS_STORAGE_IDENTIFIER_CODE_SET>(designator[0] & 0x0F);
    identifier.m_Type = static_cast<VDS_STORAGE_IDENTIFIER_TYPE>(designator[1] & 0x0F);
    // The stored identifier excludes the header, so a designator of size 8 yields 8 bytes.
    identifier.m_cbIdentifier = static_cast<ULONG>(designator.size() - 4);
    identifier.m_rgbIdentifier = static_cast<BYTE*>(Allocate(identifier.m_cbIdentifier));
    std::memcpy(identifier.m_rgbIdentifier, designator.data() + 4, identifier.m_cbIdentifier);
  }
  return true;
}

std::vector<HostDisk> DescribeHostDisks(scsi::ScsiHost& host) {
  std::vector<HostDisk> disks;
  // Numbers the host has no address for are left out of the result. Every other disk is returned,
  // described or not, with a reason when not.
  for (std::uint32_t number = 0; number < scsi::kMaxDisks; ++number) {
    HostDisk disk;
    if (host.GetDiskAddress(number, disk.path, disk.adapter, disk.address) != 0) continue;
    disk.disk_number = number;
    VDS_LUN_INFORMATION& info = disk.info.get();
    std::vector<std::uint8_t> data;
    std::uint8_t status = 0;
    // Every call shares data and status, so each parse must finish before the next INQUIRY
    // replaces them. Only a transport error writes the reason here.
    const auto inquire = [&](bool vital, std::uint8_t page) {
      const std::uint32_t error = Inquire(host, disk.path, disk.address, vital, page, data, status);
      if (error != 0) {
        disk.reason = "the host refused INQUIRY with error " + std::to_string(error);
        return false;
      }
      return true;
    };
    // A nonzero SCSI status sets no reason of its own, so the generic one fills in. Transport and
    // parser failures keep their own reasons.
    if (!inquire(false, 0) || status != 0 || !ApplyStandardInquiry(data, info, disk.reason)) {
      if (disk.reason.empty()) disk.reason = "standard INQUIRY was refused";
      disks.push_back(std::move(disk));
      continue;
    }
    bool has_serial = false;
    // If page 0x00, the list of supported pages, cannot be read, the serial number page is treated
    // as absent, not as a failure.
    if (inquire(true, 0x00) && status == 0 && data.size() >= 4 && data[1] == 0x00) {
      // The listed count is capped by the bytes received, so an inflated header never makes the
      // search read past the answer.
      const std::size_t pages =
          std::min<std::size_t>(static_cast<std::size_t>(data[2]) << 8 | data[3], data.size() - 4);
      has_serial =
          std::find(data.begin() + 4, data.begin() + 4 + static_cast<std::ptrdiff_t>(pages),
                    0x80) != data.begin() + 4 + static_cast<std::ptrdiff_t>(pages);
    }
    // Page 0x80 is read only when listed, while page 0x83 is always required. The chain stops at
    // the first failed INQUIRY, nonzero status or parser.
    disk.described = (!has_serial || (inquire(true, 0x80) && status == 0 &&
                                      ApplySerialNumberPage(data, info, disk.reason))) &&
                     inquire(true, 0x83) && status == 0 &&
                     ApplyDeviceIdentificationPage(data, info, disk.reason);
    if (!disk.described && disk.reason.empty()) disk.reason = "a VPD page was refused";
    if (disk.described) {
      // The one interconnect carries the adapter as a one-byte port, and bus, target and LUN as a
      // three-byte address.
      info.m_cInterconnects = 1;
      info.m_rgInterconnects = static_cast<VDS_INTERCONNECT*>(Allocate(sizeof(VDS_INTERCONNECT)));
      VDS_INTERCONNECT& interconnect = info.m_rgInterconnects[0];
      interconnect.m_addressType = VDS_IA_SCSI;
      interconnect.m_cbPort = 1;
      interconnect.m_pbPort = static_cast<BYTE*>(Allocate(1));
      interconnect.m_pbPort[0] = static_cast<BYTE>(disk.adapter);
      interconnect.m_cbAddress = 3;
      interconnect.m_pbAddress = static_cast<BYTE*>(Allocate(3));
      interconnect.m_pbAddress[0] = disk.address.bus;
      interconnect.m_pbAddress[1] = disk.address.target;
      interconnect.m_pbAddress[2] = disk.address.lun;
    }
    disks.push_back(std::move(disk));
  }
  return disks;
}

}  // namespace vosk::vss
