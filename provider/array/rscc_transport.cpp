// The vendor command transport: one pass-through request per send through
// the process's SCSI host, and the mapping of SCSI status and sense data to
// library codes.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "protocol/scsi_standard.h"
#include "protocol/sense.h"
#include "provider/array/rscc_internal.h"
#include "scsi/scsi_host.h"

using namespace rscc_internal;

namespace {

// The data-out transfer buffer has one size; a command that would send more
// is refused rather than written past it.
constexpr std::uint32_t kMaxDataOut = 65536;

// An array that answers "reported LUNs data has changed" keeps its
// inventory settling; one that never stops would hang its caller, so the
// command is sent at most this many times before the send fails.
constexpr int kMaxSends = 16;

// A status row's key: status, sense key (sense byte 2), ASC, ASCQ.
constexpr std::uint32_t StatusKey(std::uint8_t status, std::uint8_t sense_key, std::uint8_t asc,
                                  std::uint8_t ascq) {
  return static_cast<std::uint32_t>(status) << 24 | sense_key << 16 | asc << 8 | ascq;
}

constexpr std::uint32_t CheckKey(vosk::scsi::SenseCode code) {
  return StatusKey(vosk::scsi::kScsiStatusCheckCondition, code.key, code.asc, code.ascq);
}

constexpr std::uint32_t kResendKey = CheckKey(vosk::scsi::kReportedLunsDataChanged);

struct StatusRow {
  std::uint32_t key;
  std::uint32_t code;
};

constexpr StatusRow kStatusTable[] = {
    {CheckKey(vosk::scsi::kNotReadyManualIntervention), RSCC_E_NOT_READY},
    {CheckKey(vosk::scsi::kParameterListLengthError), RSCC_E_INVALID},
    {CheckKey(vosk::scsi::kInvalidCommandOperationCode), RSCC_E_UNSUPPORTED},
    {CheckKey(vosk::scsi::kInvalidFieldInCdb), RSCC_E_INVALID},
    {CheckKey(vosk::scsi::kInvalidFieldInParameterList), RSCC_E_INVALID},
    {CheckKey(vosk::scsi::kParameterNotSupported), RSCC_E_INVALID},
    {CheckKey(vosk::scsi::kParameterValueInvalid), RSCC_E_BAD_VALUE},
    {kResendKey, RSCC_E_RETRY},
    {CheckKey(vosk::scsi::kInsufficientResources), RSCC_E_NO_RESOURCES},
    {StatusKey(vosk::scsi::kScsiStatusTaskAborted, 0, 0, 0), RSCC_E_ABORTED},
};

// The link's device: its path (NUL-terminated within its field) and address.
struct Device {
  std::string path;
  vosk::scsi::ScsiAddress address;
};

Device LinkDevice(const std::uint8_t* link) {
  const std::uint8_t* desc = link + kLinkDesc;
  const auto* path = reinterpret_cast<const char*>(desc + RSCC_DESC_PATH);
  Device device;
  device.path.assign(path, strnlen(path, RSCC_DESC_PATH_SIZE));
  std::uint32_t bus, target, lun;
  std::memcpy(&bus, desc + RSCC_DESC_BUS, 4);
  std::memcpy(&target, desc + RSCC_DESC_TARGET, 4);
  std::memcpy(&lun, desc + RSCC_DESC_LUN, 4);
  device.address = {static_cast<std::uint8_t>(bus), static_cast<std::uint8_t>(target),
                    static_cast<std::uint8_t>(lun)};
  return device;
}

struct Outcome {
  std::uint32_t code = RSCC_E_FAILED;
  bool completed = false;         // the device answered (any status)
  std::uint32_t transferred = 0;  // bytes the host reports for the last send
};

// Sends one command, resending it while the array answers with unit
// attention 3F/0E.
Outcome Send(rscc_link link, const std::uint8_t* cdb, std::uint32_t cdb_length,
             vosk::scsi::DataDirection direction, std::uint8_t* buffer, std::uint32_t length) {
  Outcome outcome;
  try {
    const Device device = LinkDevice(static_cast<const std::uint8_t*>(link));
    vosk::scsi::ScsiHost& host = vosk::scsi::CurrentScsiHost();
    const vosk::scsi::PassThroughRequest request{{cdb, cdb_length}, direction, {buffer, length}, 3};
    outcome.code = RSCC_E_RETRY;
    for (int send = 0; send < kMaxSends && outcome.code == RSCC_E_RETRY; ++send) {
      vosk::scsi::PassThroughResult result;
      if (std::uint32_t host_error =
              host.PassThrough(device.path, device.address, request, result)) {
        return {host_error, false, 0};
      }
      outcome.completed = true;
      outcome.transferred = std::min(result.transferred, length);
      outcome.code = RSCC_map_status(result.scsi_status, result.sense.data());
    }
    if (outcome.code == RSCC_E_RETRY) outcome.code = RSCC_E_FAILED;
  } catch (const std::bad_alloc&) {
    outcome = {RSCC_E_NO_RESOURCES, false, 0};
  } catch (...) {
    outcome = {RSCC_E_FAILED, false, 0};
  }
  return outcome;
}

}  // namespace

std::uint32_t RSCC_map_status(std::uint8_t scsi_status, const std::uint8_t* sense) {
  if (scsi_status == vosk::scsi::kScsiStatusGood) return RSCC_OK;
  // A condition reads the same in either sense format: descriptor-format
  // sense, which an array sends when the host's control mode page asks for
  // it, carries the key, ASC and ASCQ in places of its own.
  const vosk::scsi::SenseFields fields =
      sense == nullptr ? vosk::scsi::SenseFields{}
                       : vosk::scsi::ReadSenseFields({sense, vosk::scsi::kFixedSenseAscq + 1});
  // The key byte is compared whole: flag bits beside the key make another
  // condition than the table's.
  const std::uint32_t key = StatusKey(scsi_status, fields.key_byte, fields.asc, fields.ascq);
  for (const StatusRow& row : kStatusTable) {
    if (row.key == key) return row.code;
  }
  return RSCC_E_FAILED;
}

std::uint32_t RSCC_send_in(rscc_link link, const std::uint8_t* cdb, std::uint32_t cdb_length,
                           std::uint8_t* reply, std::uint32_t* length) {
  if (cdb == nullptr || reply == nullptr || length == nullptr) return RSCC_E_INVALID;
  const std::uint32_t requested = *length;
  auto* buffer = static_cast<std::uint8_t*>(std::malloc(requested == 0 ? 1 : requested));
  if (buffer == nullptr) return RSCC_E_NO_RESOURCES;
  const Outcome outcome =
      Send(link, cdb, cdb_length, vosk::scsi::DataDirection::kIn, buffer, requested);
  // The bytes the host says arrived count, also with a status other than GOOD.
  if (outcome.completed) {
    *length = outcome.transferred;
    std::memcpy(reply, buffer, outcome.transferred);
  }
  std::free(buffer);
  return outcome.code;
}

std::uint32_t RSCC_send_out(rscc_link link, const std::uint8_t* cdb, std::uint32_t cdb_length,
                            const std::uint8_t* data, std::uint32_t data_length) {
  if (cdb == nullptr || (data == nullptr && data_length != 0) || data_length > kMaxDataOut) {
    return RSCC_E_INVALID;
  }
  auto* buffer = static_cast<std::uint8_t*>(std::malloc(kMaxDataOut));
  if (buffer == nullptr) return RSCC_E_NO_RESOURCES;
  if (data_length != 0) std::memcpy(buffer, data, data_length);
  const Outcome outcome =
      Send(link, cdb, cdb_length, vosk::scsi::DataDirection::kOut, buffer, data_length);
  std::free(buffer);
  return outcome.code;
}

namespace rscc_internal {

Cdb BuildCdb(std::uint8_t opcode, std::uint8_t sub, std::uint32_t parameter1,
             std::uint32_t parameter2, std::uint32_t length) {
  Cdb cdb{};
  cdb.bytes[RSCC_CDB_OPCODE] = opcode;
  cdb.bytes[RSCC_CDB_SUB] = sub;
  write_be32(cdb.bytes + RSCC_CDB_PARAMETER1, parameter1);
  write_be32(cdb.bytes + RSCC_CDB_PARAMETER2, parameter2);
  write_be32(cdb.bytes + RSCC_CDB_LENGTH, length);
  return cdb;
}

bool IsValidHandle(const void* handle) {
  if (handle == nullptr || reinterpret_cast<std::uintptr_t>(handle) % 4 != 0) return false;
  std::uint32_t tag;
  std::memcpy(&tag, handle, 4);
  return tag == RSCC_HANDLE_TAG;
}

std::uint32_t SendInExactly(rscc_link link, const Cdb& cdb, std::uint8_t* reply,
                            std::uint32_t length) {
  std::uint32_t got = length;
  const std::uint32_t code = RSCC_send_in(link, cdb.bytes, RSCC_CDB_SIZE, reply, &got);
  if (code != RSCC_OK) return code;
  return got == length ? RSCC_OK : RSCC_E_FAILED;
}

std::uint32_t SendAction(rscc_link link, const Cdb& cdb) {
  return RSCC_send_out(link, cdb.bytes, RSCC_CDB_SIZE, nullptr, 0);
}

}  // namespace rscc_internal
