#include "emulator/state_json.h"

#include <nlohmann/json.hpp>

namespace nlohmann {

template <typename T>
struct adl_serializer<std::optional<T>> {
  static void to_json(json& j, const std::optional<T>& value) {
    if (value) {
      j = *value;
    } else {
      j = nullptr;
    }
  }
  static void from_json(const json& j, std::optional<T>& value) {
    if (j.is_null()) {
      value.reset();
    } else {
      value = j.get<T>();
    }
  }
};

}  // namespace nlohmann

namespace vosk::emulator {

NLOHMANN_JSON_SERIALIZE_ENUM(Task::Kind, {{Task::Kind::kCacheSync, "cache-sync"},
                                          {Task::Kind::kSnapshot, "snapshot"}})
NLOHMANN_JSON_SERIALIZE_ENUM(Fault::Kind, {{Fault::Kind::kStatus, "status"},
                                           {Fault::Kind::kReplyLength, "reply-length"},
                                           {Fault::Kind::kUnitAttention, "unit-attention"},
                                           {Fault::Kind::kNotReady, "not-ready"},
                                           {Fault::Kind::kHostError, "host-error"},
                                           {Fault::Kind::kLatency, "latency"}})

NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(VolumeGroup, id, size_mib)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Lun, id, vd_id, vd_name, volume_group, type,
                                                size_mib, wwn, snap_space, avail_snaps, snapshot_of,
                                                snapshot_tag)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Snapshot, source_lun, tag, name, task, exported_lun,
                                                attached, replication_checks_left)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Task, id, kind, polls_left, done_at_ms)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(PendingTake, tag, task)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Timing, task_polls, task_ms, replication_checks)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Array, system_id, name, flags, timing,
                                                volume_groups, luns, snapshots, tasks,
                                                pending_takes, next_lun_id, next_tag, next_task)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Adapter, number, fail_inquiry)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(HostPath, adapter, bus, target, lun, disk_number,
                                                system_id, lun_id, foreign, vendor, product)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Fault, id, kind, opcode, sub, skip, remaining,
                                                status, sense, length, host_error, latency_ms)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(EmulatorState, arrays, adapters, paths, faults,
                                                next_fault_id, commands)

std::string StateToJson(const EmulatorState& state) { return nlohmann::json(state).dump(1) + "\n"; }

EmulatorState StateFromJson(std::string_view text) {
  try {
    return nlohmann::json::parse(text).get<EmulatorState>();
  } catch (const nlohmann::json::exception& error) {
    throw StateFormatError(error.what());
  }
}

}  // namespace vosk::emulator
