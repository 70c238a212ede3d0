// The emulated storage world: arrays with their volume groups, LUNs,
// snapshots and tasks, the host's adapters and the paths through which it
// sees LUNs and other disks, and the faults to inject. Plain values; the
// store keeps one EmulatorState per state root and the command set changes
// it. Not thread-safe: callers hold the store's lock.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "protocol/rscc_wire.h"

namespace vosk::emulator {

// Names fit the records' 32-byte name fields with their NUL.
inline constexpr std::size_t kMaxNameLength = RSCC_LUN_PROP_VD_NAME_SIZE - 1;
static_assert(RSCC_SUBSYSTEM_PROP_NAME_SIZE == RSCC_LUN_PROP_VD_NAME_SIZE);

struct VolumeGroup {
  std::uint32_t id = 0;
  std::uint32_t size_mib = 0;  // caps a LUN's snapshot space
};

struct Lun {
  std::uint32_t id = 0;
  std::uint32_t vd_id = 0;
  std::string vd_name;
  std::uint32_t volume_group = 0;
  std::uint32_t type = RSCC_LUN_TYPE_SUPPORTED;
  std::uint32_t size_mib = 0;
  std::uint64_t wwn = 0;
  std::uint64_t snap_space = 0;  // bytes
  std::uint32_t avail_snaps = 0;
  // Set for the LUN that presents an exported snapshot.
  std::optional<std::uint32_t> snapshot_of;
  std::uint32_t snapshot_tag = 0;
};

struct Snapshot {
  std::uint32_t source_lun = 0;
  std::uint32_t tag = 0;
  std::string name;
  std::uint32_t task = 0;
  std::optional<std::uint32_t> exported_lun;
  bool attached = false;
  // Replication checks still to answer "not ready" before "ready".
  std::uint32_t replication_checks_left = 0;
  // Set once the snapshot is handed to replication: the time at which the
  // replication ends and the array deletes the snapshot.
  std::optional<std::int64_t> replicated_at_ms;
};

struct Task {
  enum class Kind { kCacheSync, kSnapshot };
  std::uint32_t id = 0;
  Kind kind = Kind::kCacheSync;
  std::uint32_t polls_left = 0;  // polls still to answer "running"
  std::int64_t done_at_ms = 0;   // and not before this time
};

// A take-snapshot request whose first step arrived; its reply waits for the
// second step with the same sequence number.
struct PendingTake {
  std::uint32_t tag = 0;
  std::uint32_t task = 0;
};

// How long the array's work takes: applied to each task and snapshot made.
struct Timing {
  std::uint32_t task_polls = 0;          // "running" answers before "done"
  std::uint32_t task_ms = 0;             // minimum run time of a task
  std::uint32_t replication_checks = 0;  // "not ready" answers before "ready"
  // How long a replication runs before the array deletes its snapshot (0:
  // at once); meanwhile the snapshot can still be exported and attached.
  std::uint32_t replication_ms = 60000;
};

struct Array {
  std::uint64_t system_id = 0;
  std::string name;
  std::uint32_t flags = 0;
  Timing timing;
  std::vector<VolumeGroup> volume_groups;
  std::vector<Lun> luns;
  std::vector<Snapshot> snapshots;
  std::vector<Task> tasks;
  std::map<std::uint32_t, PendingTake> pending_takes;  // by sequence number
  std::uint32_t next_lun_id = 1;
  std::uint32_t next_tag = 1;
  std::uint32_t next_task = 1;

  Lun* FindLun(std::uint32_t id);
  const Lun* FindLun(std::uint32_t id) const;
  VolumeGroup* FindVolumeGroup(std::uint32_t id);
  Snapshot* FindSnapshot(std::uint32_t source_lun, std::uint32_t tag);
  Task* FindTask(std::uint32_t id);
};

struct Adapter {
  std::uint32_t number = 0;
  bool fail_inquiry = false;  // the adapter exists but its inquiry data cannot be read
};

// A disk as the host sees it: a LUN of an array over one adapter position,
// or a disk of another make.
struct HostPath {
  std::uint32_t adapter = 0;
  std::uint8_t bus = 0;
  std::uint8_t target = 0;
  std::uint8_t lun = 0;
  std::uint32_t disk_number = 0;
  std::uint64_t system_id = 0;  // array LUN: its array and LUN id
  std::uint32_t lun_id = 0;
  bool foreign = false;         // a disk that is not the array's
  std::string vendor = "VOSK";  // foreign disks: their INQUIRY texts
  std::string product = "VSTOR ARRAY";
};

// A fault injected into commands. It matches commands by opcode and
// sub-command (absent: any), lets `skip` matching commands through, then
// applies to the next `remaining` ones (negative: all).
struct Fault {
  enum class Kind {
    kStatus,         // answer with `status` and `sense`
    kReplyLength,    // execute, then cut or pad the reply to `length` bytes
    kUnitAttention,  // CHECK CONDITION, UNIT ATTENTION 3F/0E
    kNotReady,       // CHECK CONDITION, NOT READY 04/03
    kHostError,      // the host refuses the request with `host_error`
    kLatency,        // answer after `latency_ms`
  };
  std::uint32_t id = 0;
  Kind kind = Kind::kStatus;
  std::optional<std::uint8_t> opcode;
  std::optional<std::uint8_t> sub;
  std::uint32_t skip = 0;
  std::int32_t remaining = -1;
  std::uint8_t status = 0;
  std::vector<std::uint8_t> sense;
  std::uint32_t length = 0;
  std::uint32_t host_error = 0;
  std::uint32_t latency_ms = 0;
};

struct EmulatorState {
  std::vector<Array> arrays;
  std::vector<Adapter> adapters;
  std::vector<HostPath> paths;
  std::vector<Fault> faults;
  std::uint32_t next_fault_id = 1;

  Array* FindArray(std::uint64_t system_id);
  const Array* FindArray(std::uint64_t system_id) const;
  Adapter* FindAdapter(std::uint32_t number);
  const Adapter* FindAdapter(std::uint32_t number) const;
  HostPath* FindPathByDisk(std::uint32_t disk_number);
  const HostPath* FindPathByDisk(std::uint32_t disk_number) const;
  // The lowest disk number no path uses: the host reuses numbers as disks go.
  std::uint32_t FreeDiskNumber() const;
  // The lowest LUN number free at that adapter, bus and target.
  std::uint8_t FreeHostLun(std::uint32_t adapter, std::uint8_t bus, std::uint8_t target) const;
};

}  // namespace vosk::emulator
