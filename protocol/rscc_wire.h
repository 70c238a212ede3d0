// The array's vendor command set as it travels on the wire: the opcodes,
// the 16-byte CDB, the sub-commands, and the records the commands carry.
// The array control library sends these bytes and the emulator answers
// them; both build and read them by offset from the constants here, in the
// library's own C-style names. Every record number is little-endian, every
// CDB field and the system id big-endian; every name is NUL-terminated
// within its field.
#pragma once

#include <cstddef>
#include <cstdint>

// The three vendor opcodes: data from the array, data to it, and an action
// without data.
inline constexpr std::uint8_t RSCC_OPCODE_IN = 0x9A;
inline constexpr std::uint8_t RSCC_OPCODE_OUT = 0x9B;
inline constexpr std::uint8_t RSCC_OPCODE_ACT = 0x9D;

// The vendor CDB (16 bytes):
//   0   1    opcode
//   1   1    sub-command
//   2   4    parameter 1, big-endian
//   6   4    parameter 2, big-endian
//   10  4    transfer length, big-endian
//   14  2    zero
inline constexpr std::uint32_t RSCC_CDB_SIZE = 16;
inline constexpr std::size_t RSCC_CDB_OPCODE = 0;
inline constexpr std::size_t RSCC_CDB_SUB = 1;
inline constexpr std::size_t RSCC_CDB_PARAMETER1 = 2;
inline constexpr std::size_t RSCC_CDB_PARAMETER2 = 6;
inline constexpr std::size_t RSCC_CDB_LENGTH = 10;
inline constexpr std::size_t RSCC_CDB_RESERVED = 14;
static_assert(RSCC_CDB_RESERVED + 2 == RSCC_CDB_SIZE);

// Sub-commands of RSCC_OPCODE_IN, with their parameters and reply.
//   GET_PROPERTY      object id, property class; the class's record
//   TAKE_REPLY        sequence number, RSCC_TAKE_CLASS; the take reply
//   GET_SYSTEM_ID     0, 0; the system id, 8 bytes big-endian
//   EXPORT            tag, source LUN id; the exported LUN's id, 4 bytes
//   GET_SNAP_SPACE    LUN id, 0; the snapshot space in bytes, 8 bytes
//   GET_AVAIL_SNAPS   LUN id, 0; the snapshots still available, 4 bytes
//   SYNC_CACHE        LUN id, RSCC_SYNC_CACHE_PARAMETER; the task id, 4 bytes
//   TASK_DONE         task id, 0; the task's id while it runs, else another
inline constexpr std::uint8_t RSCC_SUB_GET_PROPERTY = 0x01;
inline constexpr std::uint8_t RSCC_SUB_TAKE_REPLY = 0x02;
inline constexpr std::uint8_t RSCC_SUB_GET_SYSTEM_ID = 0x04;
inline constexpr std::uint8_t RSCC_SUB_EXPORT = 0x07;
inline constexpr std::uint8_t RSCC_SUB_GET_SNAP_SPACE = 0x08;
inline constexpr std::uint8_t RSCC_SUB_GET_AVAIL_SNAPS = 0x09;
inline constexpr std::uint8_t RSCC_SUB_SYNC_CACHE = 0x0A;
inline constexpr std::uint8_t RSCC_SUB_TASK_DONE = 0x0B;

// Sub-commands of RSCC_OPCODE_OUT, with their parameters and data.
//   DELETE            tag, source LUN id; none
//   TAKE_REQUEST      sequence number, RSCC_TAKE_CLASS; the take request
//   SET_SNAP_SPACE    LUN id, 0; the snapshot space in bytes, 8 bytes
//   REPLICATE_CHECK   tag, source LUN id; none
//   REPLICATE_DELETE  tag, source LUN id; none
inline constexpr std::uint8_t RSCC_SUB_DELETE = 0x06;
inline constexpr std::uint8_t RSCC_SUB_TAKE_REQUEST = 0x81;
inline constexpr std::uint8_t RSCC_SUB_SET_SNAP_SPACE = 0x82;
inline constexpr std::uint8_t RSCC_SUB_REPLICATE_CHECK = 0x8A;
inline constexpr std::uint8_t RSCC_SUB_REPLICATE_DELETE = 0x8B;

// The sub-command of RSCC_OPCODE_ACT: the exported LUN's id, 0.
inline constexpr std::uint8_t RSCC_SUB_ATTACH_ADDRESS = 0x86;

// Fixed parameter values and reply sizes.
inline constexpr std::uint32_t RSCC_TAKE_CLASS = 3;
inline constexpr std::uint32_t RSCC_SYNC_CACHE_PARAMETER = 4;
inline constexpr std::uint32_t RSCC_SYSTEM_ID_SIZE = 8;
inline constexpr std::uint32_t RSCC_SNAP_SPACE_SIZE = 8;
inline constexpr std::uint32_t RSCC_COUNT_SIZE = 4;  // LUN id, count or task id
// The transfer length the library asks property records with; the array
// sends the record's own length.
inline constexpr std::uint32_t RSCC_PROPERTY_REPLY_ROOM = 4096;

// Property classes of GET_PROPERTY (parameter 2).
inline constexpr std::uint32_t RSCC_PROP_SUBSYSTEM = 0;
inline constexpr std::uint32_t RSCC_PROP_VOLUME_GROUP = 3;
inline constexpr std::uint32_t RSCC_PROP_LUN = 4;

// subsystem_prop, property class 0, exactly 64 bytes:
//   0   4    the record's length (the array's own; not used by the system)
//   4   32   name
//   36  4    flags; RSCC_FLAG_REPLICATION: the array replicates (VReplica)
//   40  24   not used by the system
inline constexpr std::size_t RSCC_SUBSYSTEM_PROP_SIZE = 64;
inline constexpr std::size_t RSCC_SUBSYSTEM_PROP_LENGTH = 0;
inline constexpr std::size_t RSCC_SUBSYSTEM_PROP_NAME = 4;
inline constexpr std::size_t RSCC_SUBSYSTEM_PROP_NAME_SIZE = 32;
inline constexpr std::size_t RSCC_SUBSYSTEM_PROP_FLAGS = 36;
inline constexpr std::uint32_t RSCC_FLAG_REPLICATION = 0x01000000;
static_assert(RSCC_SUBSYSTEM_PROP_NAME + RSCC_SUBSYSTEM_PROP_NAME_SIZE <=
              RSCC_SUBSYSTEM_PROP_FLAGS);
static_assert(RSCC_SUBSYSTEM_PROP_FLAGS + 4 <= RSCC_SUBSYSTEM_PROP_SIZE);

// lun_prop, property class 4, read into 92 bytes:
//   0   4    vd_id: the virtual disk behind the LUN
//   4   4    the volume group that holds the LUN
//   8   32   vd_name: the virtual disk's name
//   40  8    wwn: the LUN's world wide name
//   48  4    the LUN's type
//   52  4    a size in MiB, from which the LUN's snapshot space is sized
//   56  4    the LUN's id (the array's own; not used by the system)
//   60  32   not used by the system
inline constexpr std::size_t RSCC_LUN_PROP_SIZE = 92;
inline constexpr std::size_t RSCC_LUN_PROP_VD_ID = 0;
inline constexpr std::size_t RSCC_LUN_PROP_VOLUME_GROUP = 4;
inline constexpr std::size_t RSCC_LUN_PROP_VD_NAME = 8;
inline constexpr std::size_t RSCC_LUN_PROP_VD_NAME_SIZE = 32;
inline constexpr std::size_t RSCC_LUN_PROP_WWN = 40;
inline constexpr std::size_t RSCC_LUN_PROP_TYPE = 48;
inline constexpr std::size_t RSCC_LUN_PROP_SIZE_MIB = 52;
inline constexpr std::size_t RSCC_LUN_PROP_LUN_ID = 56;
// The LUN type the provider takes snapshots of.
inline constexpr std::uint32_t RSCC_LUN_TYPE_SUPPORTED = 2;
static_assert(RSCC_LUN_PROP_VD_NAME + RSCC_LUN_PROP_VD_NAME_SIZE == RSCC_LUN_PROP_WWN);
static_assert(RSCC_LUN_PROP_WWN + 8 == RSCC_LUN_PROP_TYPE);
static_assert(RSCC_LUN_PROP_SIZE_MIB + 4 == RSCC_LUN_PROP_LUN_ID);
static_assert(RSCC_LUN_PROP_LUN_ID + 4 + 32 == RSCC_LUN_PROP_SIZE);

// vg_prop, property class 3, read into 116 bytes:
//   0   4    the group's id (the array's own; not used by the system)
//   4   104  not used by the system
//   108 4    a size in MiB that caps the snapshot space of a LUN in the group
//   112 4    not used by the system
inline constexpr std::size_t RSCC_VG_PROP_SIZE = 116;
inline constexpr std::size_t RSCC_VG_PROP_ID = 0;
inline constexpr std::size_t RSCC_VG_PROP_SIZE_MIB = 108;
static_assert(RSCC_VG_PROP_SIZE_MIB + 4 + 4 == RSCC_VG_PROP_SIZE);

// The take request, TAKE_REQUEST's data (68 bytes):
//   0   4    the source LUN's id
//   4   64   the snapshot's name, NUL-terminated, zero-filled
inline constexpr std::uint32_t RSCC_TAKE_REQUEST_SIZE = 68;
inline constexpr std::size_t RSCC_TAKE_REQUEST_LUN_ID = 0;
inline constexpr std::size_t RSCC_TAKE_REQUEST_NAME = 4;
inline constexpr std::size_t RSCC_TAKE_REQUEST_NAME_SIZE = 64;
static_assert(RSCC_TAKE_REQUEST_NAME + RSCC_TAKE_REQUEST_NAME_SIZE == RSCC_TAKE_REQUEST_SIZE);

// The take reply, TAKE_REPLY's reply (8 bytes):
//   0   4    the snapshot's tag
//   4   4    the id of the task that makes it
inline constexpr std::uint32_t RSCC_TAKE_REPLY_SIZE = 8;
inline constexpr std::size_t RSCC_TAKE_REPLY_TAG = 0;
inline constexpr std::size_t RSCC_TAKE_REPLY_TASK = 4;

// The array's own designator on the device identification page of its
// LUNs: binary code set, vendor specific, logical unit, 12 bytes:
//   0   8    the array's system id, big-endian
//   8   4    the LUN's id, big-endian
inline constexpr std::size_t RSCC_DESIGNATOR_SIZE = 12;
inline constexpr std::size_t RSCC_DESIGNATOR_SYSTEM_ID = 0;
inline constexpr std::size_t RSCC_DESIGNATOR_LUN_ID = 8;
static_assert(RSCC_DESIGNATOR_LUN_ID + 4 == RSCC_DESIGNATOR_SIZE);
