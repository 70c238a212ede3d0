// The snapshot commands and the take-snapshot sequence number.
#include <atomic>
#include <cstring>

#include "provider/array/rscc_internal.h"

using namespace rscc_internal;

namespace {

// Shared by all links of the process; the first snapshot uses 1.
std::atomic<std::uint32_t> sequence_number{0};

}  // namespace

std::uint32_t RSCC_take_snapshot(rscc_link link, std::uint32_t lun_id, const char* name,
                                 std::uint32_t* tag, std::uint32_t* task_id) {
  if (!IsValidHandle(link)) return RSCC_E_BAD_HANDLE;
  if (tag == nullptr || task_id == nullptr) return RSCC_E_INVALID;
  // strnlen stops one byte past the limit, so an over-long name is caught without scanning it
  // whole; a null name counts as empty.
  const std::size_t name_length = name ? strnlen(name, RSCC_MAX_SNAPSHOT_NAME + 1) : 0;
  if (name_length > RSCC_MAX_SNAPSHOT_NAME) return RSCC_E_INVALID;

  // The request is zeroed, so the name field is padded with zeros after the copied characters.
  std::uint8_t request[RSCC_TAKE_REQUEST_SIZE] = {};
  vosk::WriteLe32(request + RSCC_TAKE_REQUEST_LUN_ID, lun_id);
  if (name_length > 0) std::memcpy(request + RSCC_TAKE_REQUEST_NAME, name, name_length);

  // fetch_add returns the value before the increment, so the first call uses 1; a number is used
  // up even when a later send fails.
  const std::uint32_t sequence = sequence_number.fetch_add(1) + 1;
  // The request and the reply command carry the same sequence number, which pairs the reply with
  // this request.
  const Cdb first = BuildCdb(RSCC_OPCODE_OUT, RSCC_SUB_TAKE_REQUEST, sequence, RSCC_TAKE_CLASS,
                             RSCC_TAKE_REQUEST_SIZE);
  std::uint32_t code =
      RSCC_send_out(link, first.bytes, RSCC_CDB_SIZE, request, RSCC_TAKE_REQUEST_SIZE);
  // If the request is refused, no reply is asked for and *tag and *task_id stay untouched.
  if (code != RSCC_OK) return code;

  std::uint8_t reply[RSCC_TAKE_REPLY_SIZE] = {};
  code = SendInExactly(link,
                       BuildCdb(RSCC_OPCODE_IN, RSCC_SUB_TAKE_REPLY, sequence, RSCC_TAKE_CLASS,
                                RSCC_TAKE_REPLY_SIZE),
                       reply, RSCC_TAKE_REPLY_SIZE);
  // The tag and task id are written only after a reply of exactly the full size.
  if (code != RSCC_OK) return code;
  *tag = vosk::ReadLe32(reply + RSCC_TAKE_REPLY_TAG);
  *task_id = vosk::ReadLe32(reply + RSCC_TAKE_REPLY_TASK);
  return RSCC_OK;
}

std::uint32_t RSCC_export_snapshot(rscc_link link, std::uint32_t lun_id, std::uint32_t tag,
                                   std::uint32_t* snapshot_lun_id) {
  if (!IsValidHandle(link)) return RSCC_E_BAD_HANDLE;
  if (snapshot_lun_id == nullptr) return RSCC_E_INVALID;
  std::uint8_t reply[RSCC_COUNT_SIZE] = {};
  const std::uint32_t code =
      SendInExactly(link, BuildCdb(RSCC_OPCODE_IN, RSCC_SUB_EXPORT, tag, lun_id, RSCC_COUNT_SIZE),
                    reply, RSCC_COUNT_SIZE);
  if (code == RSCC_OK) *snapshot_lun_id = vosk::ReadLe32(reply);
  return code;
}

std::uint32_t RSCC_attach_address(rscc_link link, std::uint32_t snapshot_lun_id) {
  if (!IsValidHandle(link)) return RSCC_E_BAD_HANDLE;
  // An action command with no data, addressed by the snapshot's LUN id.
  return SendAction(link,
                    BuildCdb(RSCC_OPCODE_ACT, RSCC_SUB_ATTACH_ADDRESS, snapshot_lun_id, 0, 0));
}

std::uint32_t RSCC_delete_snapshot(rscc_link link, std::uint32_t lun_id, std::uint32_t tag) {
  if (!IsValidHandle(link)) return RSCC_E_BAD_HANDLE;
  // An out-direction command with zero data length, sent through SendAction.
  return SendAction(link, BuildCdb(RSCC_OPCODE_OUT, RSCC_SUB_DELETE, tag, lun_id, 0));
}

std::uint32_t RSCC_replicate_check(rscc_link link, std::uint32_t lun_id, std::uint32_t tag) {
  if (!IsValidHandle(link)) return RSCC_E_BAD_HANDLE;
  return SendAction(link, BuildCdb(RSCC_OPCODE_OUT, RSCC_SUB_REPLICATE_CHECK, tag, lun_id, 0));
}

std::uint32_t RSCC_replicate_delete(rscc_link link, std::uint32_t lun_id, std::uint32_t tag) {
  if (!IsValidHandle(link)) return RSCC_E_BAD_HANDLE;
  return SendAction(link, BuildCdb(RSCC_OPCODE_OUT, RSCC_SUB_REPLICATE_DELETE, tag, lun_id, 0));
}
