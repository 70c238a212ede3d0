// The array control library: finds the Vosk array's devices on the host's
// SCSI adapters, keeps links to arrays, and carries the array's vendor
// command set over the host's SCSI pass-through. C-style: free functions
// over byte layouts built by offset, results as library codes, no
// exceptions, classes or callbacks. The command set and the records it
// carries are protocol/rscc_wire.h.
//
// Every routine returns an unsigned 32-bit library code (0 for success, a
// code below, or a host error number passed through from the SCSI host;
// the two share one number space).
//
// Handles: a discovery list and a link are opaque handles, valid when not
// null, 4-byte aligned, and their first 32-bit word is RSCC_HANDLE_TAG.
// Releasing one clears the tag before freeing it.
//
// Thread-safety: the library takes no locks. A list or link may be used from
// any thread, but not from two at once. Its only shared state, the
// take-snapshot sequence number, is incremented atomically.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/byte_order.h"
#include "protocol/rscc_wire.h"

// Library codes.
inline constexpr std::uint32_t RSCC_OK = 0;
inline constexpr std::uint32_t RSCC_E_NOT_READY = 1;
inline constexpr std::uint32_t RSCC_E_ABORTED = 2;
inline constexpr std::uint32_t RSCC_E_UNSUPPORTED = 3;
inline constexpr std::uint32_t RSCC_E_INVALID = 4;
inline constexpr std::uint32_t RSCC_E_NO_RESOURCES = 5;
inline constexpr std::uint32_t RSCC_E_FAILED = 6;
inline constexpr std::uint32_t RSCC_E_BAD_HANDLE = 7;
inline constexpr std::uint32_t RSCC_E_BUFFER_TOO_SMALL = 8;
inline constexpr std::uint32_t RSCC_E_BAD_VALUE = 9;
inline constexpr std::uint32_t RSCC_E_RETRY = 10;

// What RSCC_task_done answers besides RSCC_E_BAD_HANDLE; a failed test
// answers RSCC_TASK_RUNNING.
inline constexpr std::uint32_t RSCC_TASK_RUNNING = 0;
inline constexpr std::uint32_t RSCC_TASK_FINISHED = 1;

inline constexpr std::uint32_t RSCC_HANDLE_TAG = 0x20040721;

// rscc_desc, the subsystem descriptor (280 bytes):
//   0   8    system id, unsigned 64-bit, host byte order
//   8   260  device path, narrow text, NUL-padded
//   268 4    SCSI path (bus) id, host order, 0 to 255
//   272 4    SCSI target id, host order
//   276 4    SCSI LUN, host order
inline constexpr std::size_t RSCC_DESC_SIZE = 280;
inline constexpr std::size_t RSCC_DESC_SYSTEM_ID = 0;
inline constexpr std::size_t RSCC_DESC_PATH = 8;
inline constexpr std::size_t RSCC_DESC_PATH_SIZE = 260;
inline constexpr std::size_t RSCC_DESC_BUS = 268;
inline constexpr std::size_t RSCC_DESC_TARGET = 272;
inline constexpr std::size_t RSCC_DESC_LUN = 276;

// rscc_list, the discovery list, one 32,768-byte buffer:
//   0   4    handle tag, host order
//   4   4    desc_len: bytes of all entries, big-endian
//   8   4    desc_offset: the enumeration cursor, host order, 0 after discovery
//   12  288  entries, at most 113
// Each entry: 4 index (big-endian), 1 kind 0x09, 1 zero, 2 descriptor length
// (big-endian, 280), then the 280-byte rscc_desc.
inline constexpr std::size_t RSCC_LIST_SIZE = 32768;
inline constexpr std::size_t RSCC_LIST_DESC_LEN = 4;
inline constexpr std::size_t RSCC_LIST_DESC_OFFSET = 8;
inline constexpr std::size_t RSCC_LIST_ENTRIES = 12;
inline constexpr std::size_t RSCC_ENTRY_SIZE = 288;
inline constexpr std::size_t RSCC_ENTRY_HEADER = 8;
inline constexpr std::size_t RSCC_MAX_ENTRIES = 113;

// The longest snapshot name RSCC_take_snapshot sends.
inline constexpr std::size_t RSCC_MAX_SNAPSHOT_NAME = RSCC_TAKE_REQUEST_NAME_SIZE - 1;

typedef void* rscc_list;
typedef void* rscc_link;

// The library's names for the byte-order helpers it shares with the
// provider: CDB fields and identifiers are big-endian.
inline std::uint32_t read_be32(const std::uint8_t* bytes) { return vosk::ReadBe32(bytes); }
inline std::uint64_t read_be64(const std::uint8_t* bytes) { return vosk::ReadBe64(bytes); }
inline void write_be32(std::uint8_t* bytes, std::uint32_t value) { vosk::WriteBe32(bytes, value); }

// Discovery and links.
[[nodiscard]] std::uint32_t RSCC_discover_ex(std::uint32_t device_type, rscc_list* list);
[[nodiscard]] std::uint32_t RSCC_enum_next(rscc_list list, void* desc, std::uint32_t* length);
[[nodiscard]] std::uint32_t RSCC_open_link(const void* desc, void* subsystem_prop, rscc_link* link);
[[nodiscard]] std::uint32_t RSCC_close(void* handle);
[[nodiscard]] std::uint32_t RSCC_get_system_id(void* desc);

// Transport.
[[nodiscard]] std::uint32_t RSCC_send_in(rscc_link link, const std::uint8_t* cdb,
                                         std::uint32_t cdb_length, std::uint8_t* reply,
                                         std::uint32_t* length);
[[nodiscard]] std::uint32_t RSCC_send_out(rscc_link link, const std::uint8_t* cdb,
                                          std::uint32_t cdb_length, const std::uint8_t* data,
                                          std::uint32_t data_length);
// The library code of a SCSI status and its sense data (at least 14 bytes,
// fixed or descriptor format; null for none).
[[nodiscard]] std::uint32_t RSCC_map_status(std::uint8_t scsi_status, const std::uint8_t* sense);

// Properties and preparation.
[[nodiscard]] std::uint32_t RSCC_get_prop(rscc_link link, std::uint32_t prop_class,
                                          std::uint32_t object_id, void* buffer,
                                          std::uint32_t* length);
[[nodiscard]] std::uint32_t RSCC_get_snap_space(rscc_link link, std::uint32_t lun_id,
                                                std::uint64_t* size);
[[nodiscard]] std::uint32_t RSCC_set_snap_space(rscc_link link, std::uint32_t lun_id,
                                                std::uint64_t size);
[[nodiscard]] std::uint32_t RSCC_get_avail_snaps(rscc_link link, std::uint32_t lun_id,
                                                 std::uint32_t* count);
[[nodiscard]] std::uint32_t RSCC_sync_cache(rscc_link link, std::uint32_t lun_id,
                                            std::uint32_t* task_id);
[[nodiscard]] std::uint32_t RSCC_task_done(rscc_link link, std::uint32_t task_id);

// Snapshots.
[[nodiscard]] std::uint32_t RSCC_take_snapshot(rscc_link link, std::uint32_t lun_id,
                                               const char* name, std::uint32_t* tag,
                                               std::uint32_t* task_id);
[[nodiscard]] std::uint32_t RSCC_export_snapshot(rscc_link link, std::uint32_t lun_id,
                                                 std::uint32_t tag, std::uint32_t* snapshot_lun_id);
[[nodiscard]] std::uint32_t RSCC_attach_address(rscc_link link, std::uint32_t snapshot_lun_id);
[[nodiscard]] std::uint32_t RSCC_delete_snapshot(rscc_link link, std::uint32_t lun_id,
                                                 std::uint32_t tag);
[[nodiscard]] std::uint32_t RSCC_replicate_check(rscc_link link, std::uint32_t lun_id,
                                                 std::uint32_t tag);
[[nodiscard]] std::uint32_t RSCC_replicate_delete(rscc_link link, std::uint32_t lun_id,
                                                  std::uint32_t tag);
