/*
 * Deep-copies and releases VDS_LUN_INFORMATION records whose texts, identifier and interconnect
 * arrays and byte blocks all come from the COM task allocator. CopyLunInformation builds a zeroed
 * copy through the copy helpers, which store each pointer only once its block exists. That lets
 * FreeLunInformation release a half-built copy by walking the pointers that are not null.
 * LunInformation owns one record: it starts zeroed, frees it on destruction and Reset, and moves
 * by handing the record over and zeroing the source. Both clone methods go through
 * CopyLunInformation into a fresh zeroed owner.
 */
#include "com/lun_information.h"

#include <cstring>
#include <new>
#include <utility>

#include "base/scope_guard.h"

namespace vosk {
namespace {

// Zeroing matters to the callers: an array element left unfilled by a failed copy keeps null
// pointers, which FreeLunInformation passes to CoTaskMemFree as nothing to free.
template <typename T>
T* AllocateZeroed(std::size_t count) {
  void* block = CoTaskMemAlloc(sizeof(T) * count);
  if (block != nullptr) std::memset(block, 0, sizeof(T) * count);
  return static_cast<T*>(block);
}

// A task-allocated copy of `size` bytes at `from` into `to`; a source
// without bytes copies as none.
[[nodiscard]] bool CopyBlock(BYTE*& to, ULONG& to_size, const BYTE* from, ULONG size) {
  if (from == nullptr || size == 0) return true;
  auto* block = static_cast<BYTE*>(CoTaskMemAlloc(size));
  if (block == nullptr) return false;
  std::memcpy(block, from, size);
  // `to` and `to_size` are written only after the block exists, so a failed or skipped copy leaves
  // them null and zero in a zeroed record.
  to = block;
  to_size = size;
  return true;
}

[[nodiscard]] bool CopyText(char*& to, const char* from) {
  // A null source leaves `to` untouched, so a record without this text copies as null.
  if (from == nullptr) return true;
  to = CoTaskStrDup(from);
  return to != nullptr;
}

[[nodiscard]] bool CopyIdentifiers(VDS_STORAGE_DEVICE_ID_DESCRIPTOR& to,
                                   const VDS_STORAGE_DEVICE_ID_DESCRIPTOR& from) {
  to.m_version = from.m_version;
  // A null array counts as empty, whatever m_cIdentifiers says.
  const ULONG count = from.m_rgIdentifiers != nullptr ? from.m_cIdentifiers : 0;
  if (count == 0) return true;
  VDS_STORAGE_IDENTIFIER* identifiers = AllocateZeroed<VDS_STORAGE_IDENTIFIER>(count);
  if (identifiers == nullptr) return false;
  // The array and its count go into `to` before the loop, so when an element's block fails, the
  // elements already filled stay reachable for FreeLunInformation.
  to.m_rgIdentifiers = identifiers;
  to.m_cIdentifiers = count;
  for (ULONG i = 0; i < count; ++i) {
    identifiers[i].m_CodeSet = from.m_rgIdentifiers[i].m_CodeSet;
    identifiers[i].m_Type = from.m_rgIdentifiers[i].m_Type;
    if (!CopyBlock(identifiers[i].m_rgbIdentifier, identifiers[i].m_cbIdentifier,
                   from.m_rgIdentifiers[i].m_rgbIdentifier,
                   from.m_rgIdentifiers[i].m_cbIdentifier)) {
      return false;
    }
  }
  return true;
}

[[nodiscard]] bool CopyInterconnects(VDS_LUN_INFORMATION& to, const VDS_LUN_INFORMATION& from) {
  // Same pattern as CopyIdentifiers: a null array is empty, and the array is stored before its
  // elements are filled.
  const ULONG count = from.m_rgInterconnects != nullptr ? from.m_cInterconnects : 0;
  if (count == 0) return true;
  VDS_INTERCONNECT* interconnects = AllocateZeroed<VDS_INTERCONNECT>(count);
  if (interconnects == nullptr) return false;
  to.m_rgInterconnects = interconnects;
  to.m_cInterconnects = count;
  for (ULONG i = 0; i < count; ++i) {
    const VDS_INTERCONNECT& source = from.m_rgInterconnects[i];
    interconnects[i].m_addressType = source.m_addressType;
    // Port and address are copied in turn; a failed port copy skips the address, which stays null.
    if (!CopyBlock(interconnects[i].m_pbPort, interconnects[i].m_cbPort, source.m_pbPort,
                   source.m_cbPort) ||
        !CopyBlock(interconnects[i].m_pbAddress, interconnects[i].m_cbAddress, source.m_pbAddress,
                   source.m_cbAddress)) {
      return false;
    }
  }
  return true;
}

}  // namespace

char* CoTaskStrDup(const char* text) {
  if (text == nullptr) return nullptr;
  // Counts the terminator: "SN-42" takes 6 bytes.
  const std::size_t size = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(CoTaskMemAlloc(size));
  if (copy != nullptr) std::memcpy(copy, text, size);
  return copy;
}

void FreeLunInformation(VDS_LUN_INFORMATION& info) {
  for (char** text : {&info.m_szVendorId, &info.m_szProductId, &info.m_szProductRevision,
                      &info.m_szSerialNumber}) {
    CoTaskMemFree(*text);
    *text = nullptr;
  }
  VDS_STORAGE_DEVICE_ID_DESCRIPTOR& ids = info.m_deviceIdDescriptor;
  // The array is tested in the loop condition, so a null array with a nonzero count frees nothing;
  // each element's block goes before the array that holds it.
  for (ULONG i = 0; ids.m_rgIdentifiers != nullptr && i < ids.m_cIdentifiers; ++i) {
    CoTaskMemFree(ids.m_rgIdentifiers[i].m_rgbIdentifier);
  }
  CoTaskMemFree(ids.m_rgIdentifiers);
  ids.m_rgIdentifiers = nullptr;
  ids.m_cIdentifiers = 0;
  for (ULONG i = 0; info.m_rgInterconnects != nullptr && i < info.m_cInterconnects; ++i) {
    CoTaskMemFree(info.m_rgInterconnects[i].m_pbPort);
    CoTaskMemFree(info.m_rgInterconnects[i].m_pbAddress);
  }
  CoTaskMemFree(info.m_rgInterconnects);
  info.m_rgInterconnects = nullptr;
  info.m_cInterconnects = 0;
}

bool CopyLunInformation(VDS_LUN_INFORMATION& destination, const VDS_LUN_INFORMATION& source,
                        Interconnects interconnects) {
  // Built apart from `destination` and released into it only at the end, so
  // that a record passed in as both is never read after its blocks went.
  VDS_LUN_INFORMATION copy;
  // Zeroed so every pointer the helpers do not set is null and FreeLunInformation can release a
  // partial copy.
  std::memset(&copy, 0, sizeof copy);
  copy.m_version = source.m_version;
  copy.m_DeviceType = source.m_DeviceType;
  copy.m_DeviceTypeModifier = source.m_DeviceTypeModifier;
  copy.m_bCommandQueueing = source.m_bCommandQueueing;
  copy.m_BusType = source.m_BusType;
  copy.m_diskSignature = source.m_diskSignature;
  // Releases the copy on every return except the successful one, which cancels the guard below.
  ScopeGuard release_copy([&] { FreeLunInformation(copy); });
  // && stops at the first helper that fails, so no allocation follows a failed one.
  const bool complete =
      CopyText(copy.m_szVendorId, source.m_szVendorId) &&
      CopyText(copy.m_szProductId, source.m_szProductId) &&
      CopyText(copy.m_szProductRevision, source.m_szProductRevision) &&
      CopyText(copy.m_szSerialNumber, source.m_szSerialNumber) &&
      CopyIdentifiers(copy.m_deviceIdDescriptor, source.m_deviceIdDescriptor) &&
      (interconnects == Interconnects::kLeaveOut || CopyInterconnects(copy, source));
  // Runs after the copy is built and in both outcomes; on failure `destination` keeps its scalar
  // fields but holds no blocks.
  FreeLunInformation(destination);
  if (!complete) return false;
  release_copy.Cancel();
  // A shallow struct copy: with the guard cancelled, every block of `copy` now belongs to
  // `destination` alone.
  destination = copy;
  return true;
}

// Zeroed so the destructor and Reset see only null pointers until blocks are stored.
LunInformation::LunInformation() { std::memset(&info_, 0, sizeof info_); }

LunInformation::~LunInformation() { FreeLunInformation(info_); }

LunInformation::LunInformation(LunInformation&& other) noexcept : info_(other.info_) {
  // Zeroing the source leaves its destructor nothing to free, so each block keeps one owner.
  std::memset(&other.info_, 0, sizeof other.info_);
}

LunInformation& LunInformation::operator=(LunInformation&& other) noexcept {
  if (this != &other) {
    // Reset then swap hands `other` a zeroed record, which its destructor frees as nothing.
    Reset();
    std::swap(info_, other.info_);
  }
  return *this;
}

void LunInformation::Reset() {
  FreeLunInformation(info_);
  // FreeLunInformation leaves the scalar fields, so the whole record is zeroed after it.
  std::memset(&info_, 0, sizeof info_);
}

std::optional<LunInformation> LunInformation::TryClone() const {
  LunInformation copy;
  // copy.info_ starts zeroed, so the release inside CopyLunInformation frees nothing; on failure
  // `copy` is destroyed holding no blocks.
  if (!CopyLunInformation(copy.info_, info_, Interconnects::kCopy)) return std::nullopt;
  return copy;
}

LunInformation LunInformation::Clone() const {
  std::optional<LunInformation> copy = TryClone();
  // Turns the allocator's refusal into the exception a failed new raises.
  if (!copy) throw std::bad_alloc();
  return std::move(*copy);
}

}  // namespace vosk
