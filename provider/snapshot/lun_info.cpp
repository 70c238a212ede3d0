/*
 * Recognises two kinds of VDS storage identifier by code set, type and exact length, and formats
 * identifiers for trace lines. It also turns a copied description of a source LUN into that of its
 * snapshot. ApplySnapshotIdentity writes the WWN from the array's property record into identifier
 * 0 when that is an 8-byte name. It writes the snapshot id into identifier 1 when that is a
 * 12-byte vendor-specific identifier, and then replaces the serial number. An identifier that does
 * not match is left as it is.
 */
#include "provider/snapshot/lun_info.h"

#include <cstdio>
#include <cstring>

#include "base/byte_order.h"
#include "com/lun_information.h"
#include "provider/array/rscc.h"
#include "provider/snapshot/provider_trace_points.h"

namespace vosk::provider {
namespace {

constexpr std::uint32_t kWwnLength = 8;
constexpr std::uint32_t kVoskSpecIdLength = 12;
// The snapshot id fills the last four of the twelve bytes, big-endian.
constexpr std::size_t kSnapIdOffset = 8;
constexpr int kDumpedBytes = 12;

}  // namespace

std::string IdentifierText(const VDS_STORAGE_IDENTIFIER& identifier) {
  std::string text;
  // An 8-byte WWN shows as eight hex pairs followed by four "--" pairs. A null buffer shows "--"
  // throughout.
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
  // Sixteen hex digits and the null fill all 17 bytes: a WWN of 0x0123456789abcdef gives
  // 0123456789abcdef.
  std::snprintf(serial, sizeof serial, "%08x%08x", static_cast<unsigned>(wwn >> 32),
                static_cast<unsigned>(wwn & 0xFFFFFFFFu));
  char* new_serial = vosk::CoTaskStrDup(serial);
  if (new_serial == nullptr) return false;

  VDS_STORAGE_DEVICE_ID_DESCRIPTOR& descriptor = info.m_deviceIdDescriptor;
  // A null identifier array counts as empty, so neither identifier position is touched.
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

  // The old serial is freed only here, after every step that could fail, and the record takes
  // ownership of the new copy.
  CoTaskMemFree(info.m_szSerialNumber);
  info.m_szSerialNumber = new_serial;
  return true;
}

}  // namespace vosk::provider
