// Property queries and the snapshot preparation commands.
#include <cstdlib>
#include <cstring>

#include "provider/array/rscc_internal.h"

using namespace rscc_internal;

namespace {

constexpr std::uint8_t kGetProperty = 0x01;
constexpr std::uint8_t kGetSnapSpace = 0x08;
constexpr std::uint8_t kGetAvailSnaps = 0x09;
constexpr std::uint8_t kSyncCache = 0x0A;
constexpr std::uint8_t kTaskDone = 0x0B;
constexpr std::uint8_t kSetSnapSpace = 0x82;
constexpr std::uint32_t kSyncCacheParameter = 4;
constexpr std::uint32_t kPropertyReplyRoom = 4096;

// Reads a reply of up to `length` bytes into a cleared buffer without
// checking how many came: bytes not sent stay zero.
[[nodiscard]] std::uint32_t SendInCleared(rscc_link link, const Cdb& cdb, std::uint8_t* reply,
                                          std::uint32_t length) {
  std::memset(reply, 0, length);
  return RSCC_send_in(link, cdb.bytes, kCdbLength, reply, &length);
}

}  // namespace

std::uint32_t RSCC_get_prop(rscc_link link, std::uint32_t prop_class, std::uint32_t object_id,
                            void* buffer, std::uint32_t* length) {
  if (!IsValidHandle(link)) return RSCC_E_BAD_HANDLE;
  if (buffer == nullptr || length == nullptr) return RSCC_E_INVALID;
  auto* reply = static_cast<std::uint8_t*>(std::malloc(kPropertyReplyRoom));
  if (reply == nullptr) return RSCC_E_NO_RESOURCES;
  std::uint32_t got = kPropertyReplyRoom;
  const Cdb cdb = BuildCdb(kOpcodeIn, kGetProperty, object_id, prop_class, kPropertyReplyRoom);
  std::uint32_t code = RSCC_send_in(link, cdb.bytes, kCdbLength, reply, &got);
  if (code == RSCC_OK && got > *length) code = RSCC_E_BUFFER_TOO_SMALL;
  if (code == RSCC_OK) {
    std::memcpy(buffer, reply, got);
    *length = got;
  }
  std::free(reply);
  return code;
}

std::uint32_t RSCC_get_snap_space(rscc_link link, std::uint32_t lun_id, std::uint64_t* size) {
  if (!IsValidHandle(link)) return RSCC_E_BAD_HANDLE;
  if (size == nullptr) return RSCC_E_INVALID;
  std::uint8_t reply[8];
  const std::uint32_t code =
      SendInCleared(link, BuildCdb(kOpcodeIn, kGetSnapSpace, lun_id, 0, 8), reply, 8);
  *size = vosk::ReadLe64(reply);
  return code;
}

std::uint32_t RSCC_set_snap_space(rscc_link link, std::uint32_t lun_id, std::uint64_t size) {
  if (!IsValidHandle(link)) return RSCC_E_BAD_HANDLE;
  std::uint8_t data[8];
  vosk::WriteLe64(data, size);
  const Cdb cdb = BuildCdb(kOpcodeOut, kSetSnapSpace, lun_id, 0, 8);
  return RSCC_send_out(link, cdb.bytes, kCdbLength, data, 8);
}

std::uint32_t RSCC_get_avail_snaps(rscc_link link, std::uint32_t lun_id, std::uint32_t* count) {
  if (!IsValidHandle(link)) return RSCC_E_BAD_HANDLE;
  if (count == nullptr) return RSCC_E_INVALID;
  std::uint8_t reply[4] = {};
  const std::uint32_t code =
      SendInExactly(link, BuildCdb(kOpcodeIn, kGetAvailSnaps, lun_id, 0, 4), reply, 4);
  if (code == RSCC_OK) *count = vosk::ReadLe32(reply);
  return code;
}

std::uint32_t RSCC_sync_cache(rscc_link link, std::uint32_t lun_id, std::uint32_t* task_id) {
  if (!IsValidHandle(link)) return RSCC_E_BAD_HANDLE;
  if (task_id == nullptr) return RSCC_E_INVALID;
  std::uint8_t reply[4];
  const std::uint32_t code = SendInCleared(
      link, BuildCdb(kOpcodeIn, kSyncCache, lun_id, kSyncCacheParameter, 4), reply, 4);
  *task_id = vosk::ReadLe32(reply);
  return code;
}

// 1 when the task has finished (the array answers another id than the
// task's), 0 while it runs and when the test fails.
std::uint32_t RSCC_task_done(rscc_link link, std::uint32_t task_id) {
  if (!IsValidHandle(link)) return RSCC_E_BAD_HANDLE;
  std::uint8_t reply[4];
  if (SendInCleared(link, BuildCdb(kOpcodeIn, kTaskDone, task_id, 0, 4), reply, 4) != RSCC_OK) {
    return RSCC_TASK_RUNNING;
  }
  return vosk::ReadLe32(reply) == task_id ? RSCC_TASK_RUNNING : RSCC_TASK_FINISHED;
}
