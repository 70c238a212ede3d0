/*
 * Keeps one registry value per exported snapshot under a key of HKEY_LOCAL_MACHINE. Write and Read
 * turn a DurableSnapshot into the fixed little-endian layout and back, and DurableSnapshotName
 * gives the value its name. Add creates the key on first use, Remove counts a missing key or value
 * as removed, and Find sorts every outcome into found, absent, damaged or unreadable. Each call
 * opens and closes its own key handle, so a SnapshotStore holds only the key path.
 */
#include "provider/snapshot/snapshot_store.h"

#include <cwchar>
#include <iterator>

#include "base/byte_order.h"
#include "unique_hkey.h"

namespace vosk::provider {
namespace {

// Fills bytes 0 to 43, so the buffer must hold kDurableSnapshotSize bytes. The set id is stored as
// three little-endian integers followed by its eight bytes in order.
void Write(const DurableSnapshot& snapshot, std::uint8_t* bytes) {
  WriteLe64(bytes, snapshot.system_id);
  WriteLe32(bytes + 8, snapshot.lun_id);
  WriteLe32(bytes + 12, snapshot.tag);
  WriteLe32(bytes + 16, snapshot.snapshot_lun_id);
  WriteLe32(bytes + 20, snapshot.set_id.Data1);
  WriteLe16(bytes + 24, snapshot.set_id.Data2);
  WriteLe16(bytes + 26, snapshot.set_id.Data3);
  for (int i = 0; i < 8; ++i) bytes[28 + i] = snapshot.set_id.Data4[i];
  WriteLe64(bytes + 36, static_cast<std::uint64_t>(snapshot.exported));
}

// Reads the same offsets as Write; the caller has already checked that the value is exactly
// kDurableSnapshotSize bytes.
DurableSnapshot Read(const std::uint8_t* bytes) {
  DurableSnapshot snapshot;
  snapshot.system_id = ReadLe64(bytes);
  snapshot.lun_id = ReadLe32(bytes + 8);
  snapshot.tag = ReadLe32(bytes + 12);
  snapshot.snapshot_lun_id = ReadLe32(bytes + 16);
  snapshot.set_id.Data1 = ReadLe32(bytes + 20);
  snapshot.set_id.Data2 = ReadLe16(bytes + 24);
  snapshot.set_id.Data3 = ReadLe16(bytes + 26);
  for (int i = 0; i < 8; ++i) snapshot.set_id.Data4[i] = bytes[28 + i];
  snapshot.exported = static_cast<std::int64_t>(ReadLe64(bytes + 36));
  return snapshot;
}

}  // namespace

std::wstring DurableSnapshotName(std::uint64_t system_id, std::uint32_t snapshot_lun_id) {
  // The name needs 16 digits, a hyphen, 8 digits and the terminator, 26 characters in all, which
  // fit in 32.
  wchar_t name[32];
  std::swprintf(name, std::size(name), L"%016llX-%08X", static_cast<unsigned long long>(system_id),
                static_cast<unsigned>(snapshot_lun_id));
  return name;
}

LONG SnapshotStore::Add(const DurableSnapshot& snapshot) const {
  UniqueHkey key;
  // RegCreateKeyExW opens the key, or creates it together with any missing parent keys, so the
  // first export needs no setup.
  if (const LONG opened = RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_.c_str(), 0, nullptr, 0,
                                          KEY_SET_VALUE, nullptr, key.out(), nullptr);
      opened != ERROR_SUCCESS) {
    return opened;
  }
  std::uint8_t bytes[kDurableSnapshotSize] = {};
  Write(snapshot, bytes);
  const std::wstring name = DurableSnapshotName(snapshot.system_id, snapshot.snapshot_lun_id);
  // Setting a value under a name that already exists replaces it, so a second export of the same
  // snapshot LUN overwrites the earlier record.
  return RegSetValueExW(key.get(), name.c_str(), 0, REG_BINARY, bytes, sizeof bytes);
}

LONG SnapshotStore::Remove(std::uint64_t system_id, std::uint32_t snapshot_lun_id) const {
  UniqueHkey key;
  const LONG opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_.c_str(), 0, KEY_SET_VALUE, key.out());
  // No key means that no record was ever written, which counts as removed.
  if (opened == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (opened != ERROR_SUCCESS) return opened;
  const LONG removed =
      RegDeleteValueW(key.get(), DurableSnapshotName(system_id, snapshot_lun_id).c_str());
  // A value that is already gone also counts as removed, so removing the same record twice
  // succeeds.
  return removed == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : removed;
}

RecordLookup SnapshotStore::Find(std::uint64_t system_id, std::uint32_t snapshot_lun_id,
                                 DurableSnapshot& snapshot) const {
  UniqueHkey key;
  const LONG opened =
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_.c_str(), 0, KEY_QUERY_VALUE, key.out());
  if (opened == ERROR_FILE_NOT_FOUND) return RecordLookup::kAbsent;
  if (opened != ERROR_SUCCESS) return RecordLookup::kUnreadable;
  // One spare byte lets a value that is one byte too long be read whole and then fail the size
  // check. Any longer value gets ERROR_MORE_DATA, which is also treated as damaged.
  std::uint8_t bytes[kDurableSnapshotSize + 1] = {};
  DWORD type = 0;
  DWORD size = sizeof bytes;
  const LONG read =
      RegQueryValueExW(key.get(), DurableSnapshotName(system_id, snapshot_lun_id).c_str(), nullptr,
                       &type, bytes, &size);
  if (read == ERROR_FILE_NOT_FOUND) return RecordLookup::kAbsent;
  if (read == ERROR_MORE_DATA) return RecordLookup::kDamaged;
  if (read != ERROR_SUCCESS) return RecordLookup::kUnreadable;
  // A REG_SZ value, or a 43-byte one, is rejected here rather than read with fields missing.
  if (type != REG_BINARY || size != kDurableSnapshotSize) return RecordLookup::kDamaged;
  snapshot = Read(bytes);
  // A record under another snapshot LUN's name is not this one's.
  if (snapshot.system_id != system_id || snapshot.snapshot_lun_id != snapshot_lun_id) {
    return RecordLookup::kDamaged;
  }
  return RecordLookup::kFound;
}

}  // namespace vosk::provider
