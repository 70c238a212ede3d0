// Discovery of the array's devices on the host's adapters, the discovery
// list, and links.
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <tuple>

#include "provider/array/rscc_internal.h"
#include "scsi/scsi_host.h"

using namespace rscc_internal;

namespace {

constexpr std::uint32_t kMaxAdapters = 32;
constexpr std::uint8_t kEntryKind = 0x09;

// Where each disk of the host sits. Built once per discovery: asking all
// 128 disk numbers for every matching device gives the same first match at
// the price of 128 device opens per device.
class DiskTable {
 public:
  // The path of the first disk (lowest number) at that position, if any.
  const std::string* Find(vosk::scsi::ScsiHost& host, std::uint32_t adapter,
                          const vosk::scsi::ScsiAddress& address) {
    // The table is built on the first lookup, so a scan that finds no device of the asked type
    // never walks the disks.
    if (!built_) Build(host);
    auto it = disks_.find({adapter, address.bus, address.target, address.lun});
    return it == disks_.end() ? nullptr : &it->second;
  }

 private:
  void Build(vosk::scsi::ScsiHost& host) {
    built_ = true;
    for (std::uint32_t disk = 0; disk < vosk::scsi::kMaxDisks; ++disk) {
      std::string path;
      std::uint32_t adapter = 0;
      vosk::scsi::ScsiAddress address;
      if (host.GetDiskAddress(disk, path, adapter, address) != 0) continue;
      // Disks are walked in rising number and try_emplace keeps the first path for a position, so
      // the lowest-numbered disk wins; disks the host cannot answer for are skipped.
      disks_.try_emplace({adapter, address.bus, address.target, address.lun}, std::move(path));
    }
  }

  bool built_ = false;
  std::map<std::tuple<std::uint32_t, std::uint8_t, std::uint8_t, std::uint8_t>, std::string> disks_;
};

// Host-order 32-bit store and load go through memcpy, so fields need no alignment.
void PutHost32(std::uint8_t* at, std::uint32_t value) { std::memcpy(at, &value, 4); }

std::uint32_t GetHost32(const std::uint8_t* at) {
  std::uint32_t value;
  std::memcpy(&value, at, 4);
  return value;
}

// Fills `desc` for a device and asks it for the array's system id. The path
// must leave room for its NUL: a cut path would name another device.
[[nodiscard]] bool DescribeDevice(std::uint8_t* desc, const std::string& path,
                                  const vosk::scsi::ScsiAddress& address) {
  // The field is 260 bytes, so 259 characters is the longest path kept, with its NUL in the last
  // byte.
  if (path.size() >= RSCC_DESC_PATH_SIZE) return false;
  std::memset(desc, 0, RSCC_DESC_SIZE);
  std::memcpy(desc + RSCC_DESC_PATH, path.data(), path.size());
  PutHost32(desc + RSCC_DESC_BUS, address.bus);
  PutHost32(desc + RSCC_DESC_TARGET, address.target);
  PutHost32(desc + RSCC_DESC_LUN, address.lun);
  // The id query goes through this descriptor, so a device that does not answer it is not listed.
  return RSCC_get_system_id(desc) == RSCC_OK;
}

// Scans adapters 0 to 31, stopping at the first that cannot be opened, and
// lists every device of the type asked for that is the array's.
void Scan(std::uint32_t device_type, std::uint8_t* list) {
  vosk::scsi::ScsiHost& host = vosk::scsi::CurrentScsiHost();
  DiskTable disks;
  std::uint32_t entries = 0;
  for (std::uint32_t number = 0; number < kMaxAdapters; ++number) {
    std::unique_ptr<vosk::scsi::ScsiAdapter> adapter;
    if (host.OpenAdapter(number, adapter) != 0) break;
    std::vector<vosk::scsi::InquiryRecord> devices;
    // An adapter whose inquiry data cannot be read is passed over, while one that cannot be opened
    // ends the scan.
    if (adapter->ReadInquiryData(devices) != 0) continue;
    for (const vosk::scsi::InquiryRecord& device : devices) {
      // 113 entries of 288 bytes after the 12-byte header end at byte 32,556 of 32,768; a 114th
      // would run past the end.
      if (entries == RSCC_MAX_ENTRIES) break;
      if (device.inquiry.empty() || device.inquiry[0] != device_type) continue;
      const std::string* path = disks.Find(host, number, device.address);
      if (path == nullptr) continue;
      // A device that fails DescribeDevice does not advance entries, so the next device is written
      // over its slot.
      std::uint8_t* entry = list + RSCC_LIST_ENTRIES + entries * RSCC_ENTRY_SIZE;
      if (!DescribeDevice(entry + RSCC_ENTRY_HEADER, *path, device.address)) continue;
      write_be32(entry, entries);
      entry[4] = kEntryKind;
      entry[5] = 0;
      entry[6] = static_cast<std::uint8_t>(RSCC_DESC_SIZE >> 8);
      entry[7] = static_cast<std::uint8_t>(RSCC_DESC_SIZE);
      ++entries;
    }
  }
  // For three entries desc_len is 3 * 288 = 864, where RSCC_enum_next stops.
  write_be32(list + RSCC_LIST_DESC_LEN, entries * RSCC_ENTRY_SIZE);
  PutHost32(list + RSCC_LIST_DESC_OFFSET, 0);
}

}  // namespace

std::uint32_t RSCC_discover_ex(std::uint32_t device_type, rscc_list* list) {
  if (list == nullptr) return RSCC_E_INVALID;
  *list = nullptr;
  auto* buffer = static_cast<std::uint8_t*>(std::calloc(RSCC_LIST_SIZE, 1));
  if (buffer == nullptr) return RSCC_E_NO_RESOURCES;
  // A scan can throw: running out of memory gives RSCC_E_NO_RESOURCES, any other exception gives
  // RSCC_E_FAILED, and the buffer is freed either way.
  try {
    Scan(device_type, buffer);
  } catch (const std::bad_alloc&) {
    std::free(buffer);
    return RSCC_E_NO_RESOURCES;
  } catch (...) {
    std::free(buffer);
    return RSCC_E_FAILED;
  }
  // The tag is written only after a full scan, so an unfinished list is never a valid handle.
  PutHost32(buffer, RSCC_HANDLE_TAG);
  *list = buffer;
  return RSCC_OK;
}

std::uint32_t RSCC_enum_next(rscc_list list, void* desc, std::uint32_t* length) {
  if (!IsValidHandle(list)) return RSCC_E_BAD_HANDLE;
  if (desc == nullptr || length == nullptr) return RSCC_E_INVALID;
  auto* bytes = static_cast<std::uint8_t*>(list);
  const std::uint32_t used = read_be32(bytes + RSCC_LIST_DESC_LEN);
  const std::uint32_t cursor = GetHost32(bytes + RSCC_LIST_DESC_OFFSET);
  const std::size_t room = RSCC_LIST_SIZE - RSCC_LIST_ENTRIES;
  // A cursor at desc_len ends enumeration with RSCC_E_INVALID; the other checks keep a damaged
  // length or cursor from reading past the 32,756 bytes after the header.
  if (cursor >= used || used > room || room - cursor < RSCC_ENTRY_HEADER) return RSCC_E_INVALID;
  const std::uint8_t* entry = bytes + RSCC_LIST_ENTRIES + cursor;
  const std::uint32_t desc_length = static_cast<std::uint32_t>(entry[6]) << 8 | entry[7];
  if (desc_length > room - cursor - RSCC_ENTRY_HEADER) return RSCC_E_INVALID;
  // The cursor has not moved, so after RSCC_E_BUFFER_TOO_SMALL the same entry can be asked for
  // again with more room.
  if (desc_length > *length) return RSCC_E_BUFFER_TOO_SMALL;
  std::memcpy(desc, entry + RSCC_ENTRY_HEADER, desc_length);
  *length = desc_length;
  // The step is the entry's own length plus its header, 280 + 8 = 288 for entries Scan writes.
  PutHost32(bytes + RSCC_LIST_DESC_OFFSET, cursor + desc_length + RSCC_ENTRY_HEADER);
  return RSCC_OK;
}

std::uint32_t RSCC_open_link(const void* desc, void* subsystem_prop, rscc_link* link) {
  if (desc == nullptr || link == nullptr) return RSCC_E_INVALID;
  *link = nullptr;
  // This is an untagged link holding a copy of the descriptor, used for the subsystem property
  // query before it becomes a handle.
  auto* candidate = static_cast<std::uint8_t*>(std::calloc(kLinkSize, 1));
  if (candidate == nullptr) return RSCC_E_NO_RESOURCES;
  std::memcpy(candidate + kLinkDesc, desc, RSCC_DESC_SIZE);
  auto* reply = static_cast<std::uint8_t*>(std::malloc(RSCC_PROPERTY_REPLY_ROOM));
  if (reply == nullptr) {
    std::free(candidate);
    return RSCC_E_NO_RESOURCES;
  }
  const Cdb cdb = BuildCdb(RSCC_OPCODE_IN, RSCC_SUB_GET_PROPERTY, 0, RSCC_PROP_SUBSYSTEM,
                           RSCC_PROPERTY_REPLY_ROOM);
  std::uint32_t length = RSCC_PROPERTY_REPLY_ROOM;
  std::uint32_t code = RSCC_send_in(candidate, cdb.bytes, RSCC_CDB_SIZE, reply, &length);
  // Any reply length other than RSCC_SUBSYSTEM_PROP_SIZE fails the open.
  if (code == RSCC_OK && length != RSCC_SUBSYSTEM_PROP_SIZE) code = RSCC_E_FAILED;
  if (code == RSCC_OK) {
    if (subsystem_prop != nullptr) std::memcpy(subsystem_prop, reply, RSCC_SUBSYSTEM_PROP_SIZE);
    PutHost32(candidate, RSCC_HANDLE_TAG);
    *link = candidate;
  } else {
    // A failed candidate is freed without ever carrying the tag; the reply buffer is freed on both
    // paths.
    std::free(candidate);
  }
  std::free(reply);
  return code;
}

std::uint32_t RSCC_close(void* handle) {
  // Lists and links both start with the tag, so this routine releases either.
  if (!IsValidHandle(handle)) return RSCC_E_BAD_HANDLE;
  PutHost32(static_cast<std::uint8_t*>(handle), 0);
  std::free(handle);
  return RSCC_OK;
}

std::uint32_t RSCC_get_system_id(void* desc) {
  if (desc == nullptr) return RSCC_E_INVALID;
  // A link on the stack: the transport reads only the descriptor copy.
  std::uint8_t link[kLinkSize] = {};
  std::memcpy(link + kLinkDesc, desc, RSCC_DESC_SIZE);
  std::uint8_t reply[RSCC_SYSTEM_ID_SIZE] = {};
  const std::uint32_t code = SendInExactly(
      link, BuildCdb(RSCC_OPCODE_IN, RSCC_SUB_GET_SYSTEM_ID, 0, 0, RSCC_SYSTEM_ID_SIZE), reply,
      RSCC_SYSTEM_ID_SIZE);
  if (code != RSCC_OK) return code;
  // The id arrives most significant byte first and is stored in host order: reply bytes 01 to 08
  // become 0x0102030405060708.
  const std::uint64_t system_id = read_be64(reply);
  std::memcpy(static_cast<std::uint8_t*>(desc) + RSCC_DESC_SYSTEM_ID, &system_id, 8);
  return RSCC_OK;
}
