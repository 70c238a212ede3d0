// Property queries and the snapshot preparation commands.
#include <cstdlib>
#include <cstring>

#include "provider/array/rscc_internal.h"

using namespace rscc_internal;

namespace {

// Reads a reply of up to `length` bytes into a cleared buffer without
// checking how many came: bytes not sent stay zero.
[[nodiscard]] std::uint32_t SendInCleared(rscc_link link, const Cdb& cdb, std::uint8_t* reply,
                                          std::uint32_t length) {
  // Clearing first means a short or failed reply leaves zeros; length is taken by value, so the
  // count of bytes that arrived is dropped.
  std::memset(reply, 0, length);
  return RSCC_send_in(link, cdb.bytes, RSCC_CDB_SIZE, reply, &length);
}

}  // namespace

std::uint32_t RSCC_get_prop(rscc_link link, std::uint32_t prop_class, std::uint32_t object_id,
                            void* buffer, std::uint32_t* length) {
  if (!IsValidHandle(link)) return RSCC_E_BAD_HANDLE;
  if (buffer == nullptr || length == nullptr) return RSCC_E_INVALID;
  // The reply goes into a heap buffer of the full reply room, not the caller's buffer, so the
  // array can answer more than the caller has room for without an overrun.
  auto* reply = static_cast<std::uint8_t*>(std::malloc(RSCC_PROPERTY_REPLY_ROOM));
  if (reply == nullptr) return RSCC_E_NO_RESOURCES;
  std::uint32_t got = RSCC_PROPERTY_REPLY_ROOM;
  const Cdb cdb = BuildCdb(RSCC_OPCODE_IN, RSCC_SUB_GET_PROPERTY, object_id, prop_class,
                           RSCC_PROPERTY_REPLY_ROOM);
  std::uint32_t code = RSCC_send_in(link, cdb.bytes, RSCC_CDB_SIZE, reply, &got);
  // For example, with *length 64 and a 100-byte reply the call gives RSCC_E_BUFFER_TOO_SMALL,
  // copies nothing and leaves *length at 64.
  if (code == RSCC_OK && got > *length) code = RSCC_E_BUFFER_TOO_SMALL;
  if (code == RSCC_OK) {
    // Only the bytes that arrived are copied, and *length becomes their count.
    std::memcpy(buffer, reply, got);
    *length = got;
  }
  std::free(reply);
  return code;
}

std::uint32_t RSCC_get_snap_space(rscc_link link, std::uint32_t lun_id, std::uint64_t* size) {
  if (!IsValidHandle(link)) return RSCC_E_BAD_HANDLE;
  if (size == nullptr) return RSCC_E_INVALID;
  std::uint8_t reply[RSCC_SNAP_SPACE_SIZE];
  // *size is written whatever the code: after a failed or short reply it reads the zeros left by
  // the clearing plus any bytes that did arrive.
  const std::uint32_t code = SendInCleared(
      link, BuildCdb(RSCC_OPCODE_IN, RSCC_SUB_GET_SNAP_SPACE, lun_id, 0, RSCC_SNAP_SPACE_SIZE),
      reply, RSCC_SNAP_SPACE_SIZE);
  *size = vosk::ReadLe64(reply);
  return code;
}

std::uint32_t RSCC_set_snap_space(rscc_link link, std::uint32_t lun_id, std::uint64_t size) {
  if (!IsValidHandle(link)) return RSCC_E_BAD_HANDLE;
  std::uint8_t data[RSCC_SNAP_SPACE_SIZE];
  // The new size goes to the array as an 8-byte little-endian data-out record.
  vosk::WriteLe64(data, size);
  const Cdb cdb =
      BuildCdb(RSCC_OPCODE_OUT, RSCC_SUB_SET_SNAP_SPACE, lun_id, 0, RSCC_SNAP_SPACE_SIZE);
  return RSCC_send_out(link, cdb.bytes, RSCC_CDB_SIZE, data, RSCC_SNAP_SPACE_SIZE);
}

std::uint32_t RSCC_get_avail_snaps(rscc_link link, std::uint32_t lun_id, std::uint32_t* count) {
  if (!IsValidHandle(link)) return RSCC_E_BAD_HANDLE;
  if (count == nullptr) return RSCC_E_INVALID;
  std::uint8_t reply[RSCC_COUNT_SIZE] = {};
  // The count must arrive whole, and *count is written only on success.
  const std::uint32_t code = SendInExactly(
      link, BuildCdb(RSCC_OPCODE_IN, RSCC_SUB_GET_AVAIL_SNAPS, lun_id, 0, RSCC_COUNT_SIZE), reply,
      RSCC_COUNT_SIZE);
  if (code == RSCC_OK) *count = vosk::ReadLe32(reply);
  return code;
}

std::uint32_t RSCC_sync_cache(rscc_link link, std::uint32_t lun_id, std::uint32_t* task_id) {
  if (!IsValidHandle(link)) return RSCC_E_BAD_HANDLE;
  if (task_id == nullptr) return RSCC_E_INVALID;
  std::uint8_t reply[RSCC_COUNT_SIZE];
  // The task id is written even when the send fails, in which case it reads from the cleared
  // reply.
  const std::uint32_t code = SendInCleared(link,
                                           BuildCdb(RSCC_OPCODE_IN, RSCC_SUB_SYNC_CACHE, lun_id,
                                                    RSCC_SYNC_CACHE_PARAMETER, RSCC_COUNT_SIZE),
                                           reply, RSCC_COUNT_SIZE);
  *task_id = vosk::ReadLe32(reply);
  return code;
}

// 1 when the task has finished (the array answers another id than the
// task's), 0 while it runs and when the test fails.
std::uint32_t RSCC_task_done(rscc_link link, std::uint32_t task_id) {
  if (!IsValidHandle(link)) return RSCC_E_BAD_HANDLE;
  std::uint8_t reply[RSCC_COUNT_SIZE];
  const Cdb cdb = BuildCdb(RSCC_OPCODE_IN, RSCC_SUB_TASK_DONE, task_id, 0, RSCC_COUNT_SIZE);
  // A failed query is reported as still running, not as an error code.
  if (SendInCleared(link, cdb, reply, RSCC_COUNT_SIZE) != RSCC_OK) {
    return RSCC_TASK_RUNNING;
  }
  // The array echoes the task's own id while the task runs, so any other id means it has finished.
  return vosk::ReadLe32(reply) == task_id ? RSCC_TASK_RUNNING : RSCC_TASK_FINISHED;
}
