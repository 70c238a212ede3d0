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
                                                attached, replication_checks_left, replicated_at_ms)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Task, id, kind, polls_left, done_at_ms)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(PendingTake, tag, task)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Timing, task_polls, task_ms, replication_checks,
                                                replication_ms)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Array, system_id, name, flags, timing,
                                                volume_groups, luns, snapshots, tasks,
                                                pending_takes, next_lun_id, next_tag, next_task)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Adapter, number, fail_inquiry)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(HostPath, adapter, bus, target, lun, disk_number,
                                                system_id, lun_id, foreign, vendor, product)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Fault, id, kind, opcode, sub, skip, remaining,
                                                status, sense, length, host_error, latency_ms)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(EmulatorState, arrays, adapters, paths, faults,
                                                next_fault_id)

namespace {

// Every number of the state is a whole number; a fraction or an exponent
// form would reach an integer field by a plain cast.
void RefuseFractions(const nlohmann::json& read, const std::string& where) {
  if (read.is_number_float()) {
    throw StateFormatError(where + ": " + read.dump() + " is not a whole number");
  }
  if (read.is_structured()) {
    for (const auto& [key, value] : read.items()) RefuseFractions(value, where + "/" + key);
  }
}

// The library casts a number into a narrower field without a range check,
// so a value out of range would come back as another number: every number
// read must write back as it was read.
void RequireNumbersKept(const nlohmann::json& read, const nlohmann::json& kept,
                        const std::string& where) {
  if (read.is_number()) {
    if (read != kept) {
      throw StateFormatError(where + ": " + read.dump() + " is out of range for its field");
    }
  } else if (read.is_object() && kept.is_object()) {
    for (const auto& [key, value] : read.items()) {
      if (kept.contains(key)) RequireNumbersKept(value, kept.at(key), where + "/" + key);
    }
  } else if (read.is_array() && kept.is_array()) {
    for (std::size_t i = 0; i < read.size() && i < kept.size(); ++i) {
      RequireNumbersKept(read[i], kept[i], where + "/" + std::to_string(i));
    }
  }
}

}  // namespace

std::string StateToJson(const EmulatorState& state) { return nlohmann::json(state).dump(1) + "\n"; }

EmulatorState StateFromJson(std::string_view text) {
  try {
    const nlohmann::json read = nlohmann::json::parse(text);
    RefuseFractions(read, "");
    EmulatorState state = read.get<EmulatorState>();
    RequireNumbersKept(read, nlohmann::json(state), "");
    return state;
  } catch (const nlohmann::json::exception& error) {
    throw StateFormatError(error.what());
  }
}

}  // namespace vosk::emulator
