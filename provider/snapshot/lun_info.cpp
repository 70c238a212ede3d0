#include "provider/snapshot/lun_info.h"

#include <cstdio>
#include <cstring>

#include "base/byte_order.h"
#include "provider/array/rscc.h"
#include "provider/snapshot/provider_trace_points.h"

namespace vosk::provider {
namespace {

constexpr std::uint32_t kWwnLength = 8;
constexpr std::uint32_t kVoskSpecIdLength = 12;
constexpr std::size_t kSnapIdOffset = 8;
constexpr int kDumpedBytes = 12;

void FreeText(char*& text) {
  CoTaskMemFree(text);
  text = nullptr;
}

}  // namespace

std::string IdentifierText(const VDS_STORAGE_IDENTIFIER& identifier) {
  std::string text;
  for (int b = 0; b < kDumpedBytes; ++b) {
    if (b > 0) text += ' ';
    char pair[3] = {'-', '-', '\0'};
    if (identifier.m_rgbIdentifier != nullptr &&
        static_cast<ULONG>(b) < identifier.m_cbIdentifier) {
      std::snprintf(pair, sizeof pair, "%02x", identifier.m_rgbIdentifier[b]);
    }
    text += pair;
  }
  return text;
}

char* CoTaskStrDup(const char* text) {
  if (text == nullptr) return nullptr;
  const std::size_t size = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(CoTaskMemAlloc(size));
  if (copy != nullptr) std::memcpy(copy, text, size);
  return copy;
}

void FreeLunInfo(VDS_LUN_INFORMATION& info) {
  FreeText(info.m_szVendorId);
  FreeText(info.m_szProductId);
  FreeText(info.m_szProductRevision);
  FreeText(info.m_szSerialNumber);
  VDS_STORAGE_DEVICE_ID_DESCRIPTOR& descriptor = info.m_deviceIdDescriptor;
  for (std::uint32_t i = 0; descriptor.m_rgIdentifiers != nullptr && i < descriptor.m_cIdentifiers;
       ++i) {
    CoTaskMemFree(descriptor.m_rgIdentifiers[i].m_rgbIdentifier);
    descriptor.m_rgIdentifiers[i].m_rgbIdentifier = nullptr;
    descriptor.m_rgIdentifiers[i].m_cbIdentifier = 0;
  }
  CoTaskMemFree(descriptor.m_rgIdentifiers);
  descriptor.m_rgIdentifiers = nullptr;
  descriptor.m_cIdentifiers = 0;
  for (std::uint32_t i = 0; info.m_rgInterconnects != nullptr && i < info.m_cInterconnects; ++i) {
    VDS_INTERCONNECT& interconnect = info.m_rgInterconnects[i];
    CoTaskMemFree(interconnect.m_pbPort);
    CoTaskMemFree(interconnect.m_pbAddress);
    interconnect.m_pbPort = interconnect.m_pbAddress = nullptr;
    interconnect.m_cbPort = interconnect.m_cbAddress = 0;
  }
  CoTaskMemFree(info.m_rgInterconnects);
  info.m_rgInterconnects = nullptr;
  info.m_cInterconnects = 0;
}

bool CopyLunInfo(VDS_LUN_INFORMATION& destination, const VDS_LUN_INFORMATION& source) {
  FreeLunInfo(destination);
  destination.m_version = source.m_version;
  destination.m_DeviceType = source.m_DeviceType;
  destination.m_DeviceTypeModifier = source.m_DeviceTypeModifier;
  destination.m_bCommandQueueing = source.m_bCommandQueueing;
  destination.m_BusType = source.m_BusType;
  bool complete = true;
  const auto copy_text = [&](char*& to, const char* from) {
    if (!complete) return;
    to = CoTaskStrDup(from);
    if (from != nullptr && to == nullptr) complete = false;
  };
  copy_text(destination.m_szVendorId, source.m_szVendorId);
  copy_text(destination.m_szProductId, source.m_szProductId);
  copy_text(destination.m_szProductRevision, source.m_szProductRevision);
  copy_text(destination.m_szSerialNumber, source.m_szSerialNumber);
  destination.m_diskSignature = source.m_diskSignature;

  const VDS_STORAGE_DEVICE_ID_DESCRIPTOR& from = source.m_deviceIdDescriptor;
  VDS_STORAGE_DEVICE_ID_DESCRIPTOR& to = destination.m_deviceIdDescriptor;
  to.m_version = from.m_version;
  const std::uint32_t count = from.m_rgIdentifiers != nullptr ? from.m_cIdentifiers : 0;
  if (count > 0 && complete) {
    to.m_rgIdentifiers = static_cast<VDS_STORAGE_IDENTIFIER*>(
        CoTaskMemAlloc(sizeof(VDS_STORAGE_IDENTIFIER) * count));
    if (to.m_rgIdentifiers == nullptr) {
      complete = false;
    } else {
      std::memset(to.m_rgIdentifiers, 0, sizeof(VDS_STORAGE_IDENTIFIER) * count);
      to.m_cIdentifiers = count;
      for (std::uint32_t i = 0; i < count && complete; ++i) {
        const VDS_STORAGE_IDENTIFIER& identifier = from.m_rgIdentifiers[i];
        VDS_STORAGE_IDENTIFIER& copy = to.m_rgIdentifiers[i];
        copy.m_CodeSet = identifier.m_CodeSet;
        copy.m_Type = identifier.m_Type;
        if (identifier.m_rgbIdentifier == nullptr || identifier.m_cbIdentifier == 0) continue;
        copy.m_rgbIdentifier = static_cast<BYTE*>(CoTaskMemAlloc(identifier.m_cbIdentifier));
        if (copy.m_rgbIdentifier == nullptr) {
          complete = false;
          break;
        }
        copy.m_cbIdentifier = identifier.m_cbIdentifier;
        std::memcpy(copy.m_rgbIdentifier, identifier.m_rgbIdentifier, identifier.m_cbIdentifier);
      }
    }
  }
  if (!complete) FreeLunInfo(destination);
  return complete;
}

bool IsWwnIdentifier(const VDS_STORAGE_IDENTIFIER& identifier) {
  return identifier.m_rgbIdentifier != nullptr &&
         identifier.m_CodeSet == VDSStorageIdCodeSetBinary &&
         identifier.m_Type == VDSStorageIdTypeFCPHName && identifier.m_cbIdentifier == kWwnLength;
}

bool IsVoskSpecId(const VDS_STORAGE_IDENTIFIER& identifier) {
  return identifier.m_rgbIdentifier != nullptr &&
         identifier.m_CodeSet == VDSStorageIdCodeSetBinary &&
         identifier.m_Type == VDSStorageIdTypeVendorSpecific &&
         identifier.m_cbIdentifier == kVoskSpecIdLength;
}

bool ApplySnapshotIdentity(VDS_LUN_INFORMATION& info, std::uint32_t snap_id,
                           const std::uint8_t* lun_prop, IdentityCaller caller, const char* scope) {
  (void)scope;
  // The record holds the WWN little-endian.
  const std::uint64_t wwn = vosk::ReadLe64(lun_prop + RSCC_LUN_PROP_WWN);
  // The serial number is allocated first, so a full allocator leaves the
  // record as it was.
  char serial[17];
  std::snprintf(serial, sizeof serial, "%08x%08x", static_cast<unsigned>(wwn >> 32),
                static_cast<unsigned>(wwn & 0xFFFFFFFFu));
  char* new_serial = CoTaskStrDup(serial);
  if (new_serial == nullptr) return false;

  VDS_STORAGE_DEVICE_ID_DESCRIPTOR& descriptor = info.m_deviceIdDescriptor;
  const std::uint32_t count = descriptor.m_rgIdentifiers != nullptr ? descriptor.m_cIdentifiers : 0;
  VDS_STORAGE_IDENTIFIER* first = count > 0 ? &descriptor.m_rgIdentifiers[0] : nullptr;
  VDS_STORAGE_IDENTIFIER* second = count > 1 ? &descriptor.m_rgIdentifiers[1] : nullptr;

  if (first != nullptr && IsWwnIdentifier(*first)) {
    std::memcpy(first->m_rgbIdentifier, lun_prop + RSCC_LUN_PROP_WWN, kWwnLength);
    TRACE_FULL(scope, "Updating LUN WWN (%llx) to m_rgIdentifiers[0]\n",
               static_cast<unsigned long long>(wwn));
  } else if (caller == IdentityCaller::kFillInLunInfo) {
    TRACE_LINE(scope, "WWN not matched for snap %08x\n", snap_id);
  }

  if (second != nullptr && IsVoskSpecId(*second)) {
    write_be32(second->m_rgbIdentifier + kSnapIdOffset, snap_id);
    TRACE_FULL(scope, "updating nSnapId %x to m_rgIdentifers[1] + %d\n", snap_id,
               static_cast<int>(kSnapIdOffset));
  } else if (caller == IdentityCaller::kFillInLunInfo) {
    TRACE_LINE(scope, "VOSK-spec ID not matched for snap %08x\n", snap_id);
  } else if (second != nullptr) {
    TRACE_FULL(scope, "(CodeSet=%x, Type=%x, cbIdentifier=%d, sizeof(SystemId+SnapId)=%d)\n",
               static_cast<unsigned>(second->m_CodeSet), static_cast<unsigned>(second->m_Type),
               static_cast<int>(second->m_cbIdentifier), static_cast<int>(kVoskSpecIdLength));
  }

  if (first != nullptr && first->m_rgbIdentifier != nullptr) {
    TRACE_FULL(scope, "[0].m_rgbIdentifier (%s)\n", IdentifierText(*first).c_str());
  }
  if (second != nullptr && second->m_rgbIdentifier != nullptr) {
    TRACE_FULL(scope, "[1].m_rgbIdentifier (%s)\n", IdentifierText(*second).c_str());
  }

  CoTaskMemFree(info.m_szSerialNumber);
  info.m_szSerialNumber = new_serial;
  return true;
}

}  // namespace vosk::provider
