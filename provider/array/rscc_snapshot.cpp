// The snapshot commands and the take-snapshot sequence number.
#include <atomic>
#include <cstring>

#include "provider/array/rscc_internal.h"

using namespace rscc_internal;

namespace {

constexpr std::uint8_t kTakeReply = 0x02;
constexpr std::uint8_t kExport = 0x07;
constexpr std::uint8_t kDelete = 0x06;
constexpr std::uint8_t kTakeRequest = 0x81;
constexpr std::uint8_t kReplicateCheck = 0x8A;
constexpr std::uint8_t kReplicateDelete = 0x8B;
constexpr std::uint8_t kAttachAddress = 0x86;
constexpr std::uint32_t kTakeClass = 3;

// Take-snapshot request record (68 bytes): source LUN id (little-endian),
// then the name, NUL-terminated and zero-filled to 64 bytes.
constexpr std::uint32_t kTakeRequestSize = 68;
constexpr std::size_t kTakeRequestName = 4;
static_assert(kTakeRequestName + RSCC_MAX_SNAPSHOT_NAME + 1 == kTakeRequestSize);
// Take-snapshot reply record (8 bytes): tag, then task id, little-endian.
constexpr std::uint32_t kTakeReplySize = 8;

// Shared by all links of the process; the first snapshot uses 1.
std::atomic<std::uint32_t> sequence_number{0};

}  // namespace

std::uint32_t RSCC_take_snapshot(rscc_link link, std::uint32_t lun_id, const char* name,
                                 std::uint32_t* tag, std::uint32_t* task_id) {
  if (!IsValidHandle(link)) return RSCC_E_BAD_HANDLE;
  if (tag == nullptr || task_id == nullptr) return RSCC_E_INVALID;
  const std::size_t name_length = name ? strnlen(name, RSCC_MAX_SNAPSHOT_NAME + 1) : 0;
  if (name_length > RSCC_MAX_SNAPSHOT_NAME) return RSCC_E_INVALID;

  std::uint8_t request[kTakeRequestSize] = {};
  vosk::WriteLe32(request, lun_id);
  if (name_length > 0) std::memcpy(request + kTakeRequestName, name, name_length);

  const std::uint32_t sequence = sequence_number.fetch_add(1) + 1;
  const Cdb first = BuildCdb(kOpcodeOut, kTakeRequest, sequence, kTakeClass, kTakeRequestSize);
  std::uint32_t code = RSCC_send_out(link, first.bytes, kCdbLength, request, kTakeRequestSize);
  if (code != RSCC_OK) return code;

  std::uint8_t reply[kTakeReplySize] = {};
  code = SendInExactly(link, BuildCdb(kOpcodeIn, kTakeReply, sequence, kTakeClass, kTakeReplySize),
                       reply, kTakeReplySize);
  if (code != RSCC_OK) return code;
  *tag = vosk::ReadLe32(reply);
  *task_id = vosk::ReadLe32(reply + 4);
  return RSCC_OK;
}

std::uint32_t RSCC_export_snapshot(rscc_link link, std::uint32_t lun_id, std::uint32_t tag,
                                   std::uint32_t* snapshot_lun_id) {
  if (!IsValidHandle(link)) return RSCC_E_BAD_HANDLE;
  if (snapshot_lun_id == nullptr) return RSCC_E_INVALID;
  std::uint8_t reply[4] = {};
  const std::uint32_t code =
      SendInExactly(link, BuildCdb(kOpcodeIn, kExport, tag, lun_id, 4), reply, 4);
  if (code == RSCC_OK) *snapshot_lun_id = vosk::ReadLe32(reply);
  return code;
}

std::uint32_t RSCC_attach_address(rscc_link link, std::uint32_t snapshot_lun_id) {
  if (!IsValidHandle(link)) return RSCC_E_BAD_HANDLE;
  return SendAction(link, BuildCdb(kOpcodeAct, kAttachAddress, snapshot_lun_id, 0, 0));
}

std::uint32_t RSCC_delete_snapshot(rscc_link link, std::uint32_t lun_id, std::uint32_t tag) {
  if (!IsValidHandle(link)) return RSCC_E_BAD_HANDLE;
  return SendAction(link, BuildCdb(kOpcodeOut, kDelete, tag, lun_id, 0));
}

std::uint32_t RSCC_replicate_check(rscc_link link, std::uint32_t lun_id, std::uint32_t tag) {
  if (!IsValidHandle(link)) return RSCC_E_BAD_HANDLE;
  return SendAction(link, BuildCdb(kOpcodeOut, kReplicateCheck, tag, lun_id, 0));
}

std::uint32_t RSCC_replicate_delete(rscc_link link, std::uint32_t lun_id, std::uint32_t tag) {
  if (!IsValidHandle(link)) return RSCC_E_BAD_HANDLE;
  return SendAction(link, BuildCdb(kOpcodeOut, kReplicateDelete, tag, lun_id, 0));
}
