/*
 * Executes SCSI commands against the emulated arrays. ExecuteCommand first checks the CDB, then
 * sends standard commands to ExecuteStandardCommand and well-formed vendor CDBs to a
 * VendorCommand, which dispatches on opcode and sub-code. Each vendor handler checks direction,
 * length and parameters before it reads or changes the Array and EmulatorState: LUNs, snapshots,
 * tasks and host paths. Taking a snapshot takes two commands: a data-out request records the tag
 * and task in pending_takes under parameter1, and a later data-in reply hands them back once.
 * Tasks and replication deadlines are measured against the context's now_ms, and
 * FinishReplications deletes snapshots whose deadline has passed.
 */
#include "emulator/command_set.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "base/byte_order.h"
#include "emulator/lun_data.h"
#include "emulator/lun_identity.h"
#include "emulator/standard_commands.h"
#include "protocol/rscc_wire.h"
#include "protocol/sense.h"

namespace vosk::emulator {
namespace {

// Converts a volume group's size in MiB to bytes, so it can be compared with the byte count in a
// snap-space request.
constexpr std::uint64_t kMiB = 1024 * 1024;

// Appends a big-endian number to a page being built.
void AppendBe64(std::vector<std::uint8_t>& out, std::uint64_t value) {
  // Grows the page first and then writes into its last eight bytes, so an empty vector becomes
  // exactly the eight-byte big-endian value.
  out.resize(out.size() + 8);
  WriteBe64(out.data() + out.size() - 8, value);
}

// Copies `text` into a field, cut at the field's size: a name of the full
// width leaves no NUL, as a damaged array would send it.
void PutText(std::vector<std::uint8_t>& out, std::size_t offset, const std::string& text,
             std::size_t field) {
  // Callers zero-fill the record before calling, so a shorter name leaves zeros after it. For
  // example, "db" in a 16-byte field is followed by 14 zero bytes, while a name of 16 or more
  // bytes fills the field with no terminator.
  std::memcpy(out.data() + offset, text.data(), std::min(text.size(), field));
}

CommandOutput Reply(std::vector<std::uint8_t> data) {
  return CommandOutput{scsi::kScsiStatusGood, {}, std::move(data)};
}

// The default output: GOOD status, no sense, no data and changed_state true.
CommandOutput Good() { return CommandOutput{}; }

CommandOutput UnknownCommand() { return CheckCondition(scsi::kInvalidCommandOperationCode); }
CommandOutput BadParameterField() { return CheckCondition(scsi::kInvalidFieldInParameterList); }
CommandOutput BadParameterValue() { return CheckCondition(scsi::kParameterValueInvalid); }
CommandOutput NotReady() { return CheckCondition(scsi::kNotReadyManualIntervention); }
CommandOutput NoResources() { return CheckCondition(scsi::kInsufficientResources); }

// A task counts as finished only once its polls are used up and its deadline has passed. For
// example, with polls_left 2 and done_at_ms 1000, it still runs at 1500 until two TaskDone polls
// have counted it down.
bool TaskStillRunning(const Task& task, std::int64_t now_ms) {
  return task.polls_left > 0 || now_ms < task.done_at_ms;
}

// Ids come from the array's incrementing next_task. The poll count and the deadline come from the
// array's timing, relative to the command's time.
std::uint32_t StartTask(Array& array, Task::Kind kind, std::int64_t now_ms) {
  const std::uint32_t id = array.next_task++;
  array.tasks.push_back({id, kind, array.timing.task_polls, now_ms + array.timing.task_ms});
  return id;
}

// Only this array's own paths to the LUN are removed; foreign paths with the same numbers stay.
void RemovePathsOf(EmulatorState& state, std::uint64_t system_id, std::uint32_t lun_id) {
  std::erase_if(state.paths, [&](const HostPath& path) {
    return !path.foreign && path.system_id == system_id && path.lun_id == lun_id;
  });
}

// Removes the stored data first, then the exported LUN and its paths, gives the source LUN back
// the snapshot slot, and finally drops the snapshot record.
void DeleteSnapshot(EmulatorState& state, Array& array, const Snapshot& snapshot,
                    const CommandContext& context) {
  if (context.data_root) {
    DeleteSnapshotData(*context.data_root, array.system_id, snapshot.source_lun, snapshot.tag);
  }
  if (snapshot.exported_lun) {
    RemovePathsOf(state, array.system_id, *snapshot.exported_lun);
    std::erase_if(array.luns, [&](const Lun& lun) { return lun.id == *snapshot.exported_lun; });
  }
  // Restores the slot that taking the snapshot used; if the source LUN is gone, nothing is
  // restored.
  if (Lun* source = array.FindLun(snapshot.source_lun)) ++source->avail_snaps;
  // The key is copied before erasing because `snapshot` may refer to an element of array.snapshots
  // itself, which erase_if moves or destroys while it is still comparing.
  const std::uint32_t source_lun = snapshot.source_lun, tag = snapshot.tag;
  std::erase_if(array.snapshots,
                [&](const Snapshot& s) { return s.source_lun == source_lun && s.tag == tag; });
}

// The vendor commands, once the CDB's common fields have been checked.
class VendorCommand {
 public:
  // ExecuteCommand has already checked that the CDB is exactly RSCC_CDB_SIZE bytes, so these
  // big-endian reads at fixed offsets stay in bounds.
  VendorCommand(EmulatorState& state, Array& array, const CommandInput& input,
                const CommandContext& context)
      : state_(state),
        array_(array),
        input_(input),
        context_(context),
        parameter1_(ReadBe32(input.cdb.data() + RSCC_CDB_PARAMETER1)),
        parameter2_(ReadBe32(input.cdb.data() + RSCC_CDB_PARAMETER2)),
        length_(ReadBe32(input.cdb.data() + RSCC_CDB_LENGTH)) {}

  CommandOutput Run() {
    CommandOutput output = Dispatch();
    // These sub-commands never alter the array, so the state is not rewritten even though each
    // handler returns the default changed_state of true.
    if (OnlyReads()) output.changed_state = false;
    return output;
  }

 private:
  // The reads that never change the array. Task-done and replication
  // checks change it only while they count down, and say so themselves.
  bool OnlyReads() const {
    const std::uint8_t op = input_.cdb[RSCC_CDB_OPCODE], sub = input_.cdb[RSCC_CDB_SUB];
    return op == RSCC_OPCODE_IN &&
           (sub == RSCC_SUB_GET_PROPERTY || sub == RSCC_SUB_GET_SYSTEM_ID ||
            sub == RSCC_SUB_GET_SNAP_SPACE || sub == RSCC_SUB_GET_AVAIL_SNAPS);
  }

  // A sub-code that no case matches falls out of the switch and is answered as an unknown command.
  CommandOutput Dispatch() {
    const std::uint8_t op = input_.cdb[RSCC_CDB_OPCODE], sub = input_.cdb[RSCC_CDB_SUB];
    if (op == RSCC_OPCODE_IN) {
      switch (sub) {
        case RSCC_SUB_GET_PROPERTY:
          return GetProperty();
        case RSCC_SUB_TAKE_REPLY:
          return TakeSnapshotReply();
        case RSCC_SUB_GET_SYSTEM_ID:
          return GetSystemId();
        case RSCC_SUB_EXPORT:
          return ExportSnapshot();
        case RSCC_SUB_GET_SNAP_SPACE:
          return GetSnapSpace();
        case RSCC_SUB_GET_AVAIL_SNAPS:
          return GetAvailableSnapshots();
        case RSCC_SUB_SYNC_CACHE:
          return SyncCache();
        case RSCC_SUB_TASK_DONE:
          return TaskDone();
      }
    } else if (op == RSCC_OPCODE_OUT) {
      switch (sub) {
        case RSCC_SUB_DELETE:
          return DeleteSnapshotCommand();
        case RSCC_SUB_TAKE_REQUEST:
          return TakeSnapshotRequest();
        case RSCC_SUB_SET_SNAP_SPACE:
          return SetSnapSpace();
        case RSCC_SUB_REPLICATE_CHECK:
          return ReplicateCheck();
        case RSCC_SUB_REPLICATE_DELETE:
          return ReplicateDelete();
      }
    } else if (op == RSCC_OPCODE_ACT && sub == RSCC_SUB_ATTACH_ADDRESS) {
      return AttachAddress();
    }
    return UnknownCommand();
  }

  // ExpectIn checks only the direction and the CDB length field, not the allocation. ExpectOut
  // also requires the bytes actually sent to equal that length.
  bool ExpectIn(std::uint32_t length) const { return input_.data_in && length_ == length; }
  bool ExpectOut(std::uint32_t length) const {
    return !input_.data_in && length_ == length && input_.data_out.size() == length;
  }

  CommandOutput GetProperty() {
    // Any nonzero length is accepted; the record is cut to the allocation in ExecuteCommand. The
    // record's fields are little-endian, unlike the big-endian CDB.
    if (!input_.data_in || length_ == 0) return BadCdbField();
    std::vector<std::uint8_t> record;
    switch (parameter2_) {
      case RSCC_PROP_SUBSYSTEM:
        if (parameter1_ != 0) return BadCdbField();
        record.assign(RSCC_SUBSYSTEM_PROP_SIZE, 0);
        WriteLe32(record.data() + RSCC_SUBSYSTEM_PROP_LENGTH, RSCC_SUBSYSTEM_PROP_SIZE);
        PutText(record, RSCC_SUBSYSTEM_PROP_NAME, array_.name, RSCC_SUBSYSTEM_PROP_NAME_SIZE);
        WriteLe32(record.data() + RSCC_SUBSYSTEM_PROP_FLAGS, array_.flags);
        break;
      case RSCC_PROP_VOLUME_GROUP: {
        const VolumeGroup* group = array_.FindVolumeGroup(parameter1_);
        if (group == nullptr) return BadCdbField();
        record.assign(RSCC_VG_PROP_SIZE, 0);
        WriteLe32(record.data() + RSCC_VG_PROP_ID, group->id);
        WriteLe32(record.data() + RSCC_VG_PROP_SIZE_MIB, group->size_mib);
        break;
      }
      case RSCC_PROP_LUN: {
        const Lun* lun = array_.FindLun(parameter1_);
        if (lun == nullptr) return BadCdbField();
        record.assign(RSCC_LUN_PROP_SIZE, 0);
        WriteLe32(record.data() + RSCC_LUN_PROP_VD_ID, lun->vd_id);
        WriteLe32(record.data() + RSCC_LUN_PROP_VOLUME_GROUP, lun->volume_group);
        PutText(record, RSCC_LUN_PROP_VD_NAME, lun->vd_name, RSCC_LUN_PROP_VD_NAME_SIZE);
        WriteLe64(record.data() + RSCC_LUN_PROP_WWN, lun->wwn);
        WriteLe32(record.data() + RSCC_LUN_PROP_TYPE, lun->type);
        WriteLe32(record.data() + RSCC_LUN_PROP_SIZE_MIB, lun->size_mib);
        WriteLe32(record.data() + RSCC_LUN_PROP_LUN_ID, lun->id);
        break;
      }
      default:
        return BadCdbField();
    }
    return Reply(std::move(record));
  }

  CommandOutput GetSystemId() {
    if (!ExpectIn(RSCC_SYSTEM_ID_SIZE) || parameter1_ != 0 || parameter2_ != 0) {
      return BadCdbField();
    }
    std::vector<std::uint8_t> reply;
    AppendBe64(reply, array_.system_id);
    return Reply(std::move(reply));
  }

  CommandOutput TakeSnapshotRequest() {
    if (!ExpectOut(RSCC_TAKE_REQUEST_SIZE) || parameter2_ != RSCC_TAKE_CLASS) return BadCdbField();
    // A copy of the span, so it views the caller's bytes without copying them, and subspan can cut
    // out the name field.
    const auto data = input_.data_out;
    Lun* lun = array_.FindLun(ReadLe32(data.data() + RSCC_TAKE_REQUEST_LUN_ID));
    const auto name_field = data.subspan(RSCC_TAKE_REQUEST_NAME, RSCC_TAKE_REQUEST_NAME_SIZE);
    const auto nul = std::find(name_field.begin(), name_field.end(), 0);
    // The name must end with a NUL inside its field. Snapshot LUNs cannot be snapshotted
    // themselves.
    if (lun == nullptr || lun->snapshot_of || nul == name_field.end()) return BadParameterField();
    if (lun->snap_space == 0 || lun->avail_snaps == 0) return NoResources();
    CommandOutput output = Good();
    // The snapshot holds the data as the command finds it: under the
    // store's lock no other command changes the array meanwhile.
    if (context_.data_root) {
      // The data copy uses next_tag, which is the tag the snapshot record receives at the
      // increment below.
      output.copy =
          TakeSnapshotData(*context_.data_root, array_.system_id, lun->id, array_.next_tag);
    }
    --lun->avail_snaps;
    Snapshot snapshot;
    snapshot.source_lun = lun->id;
    snapshot.tag = array_.next_tag++;
    snapshot.name.assign(name_field.begin(), nul);
    snapshot.task = StartTask(array_, Task::Kind::kSnapshot, context_.now_ms);
    snapshot.replication_checks_left = array_.timing.replication_checks;
    // Keyed by parameter1, so an earlier take under the same key that was never collected is
    // overwritten.
    array_.pending_takes[parameter1_] = {snapshot.tag, snapshot.task};
    array_.snapshots.push_back(std::move(snapshot));
    return output;
  }

  CommandOutput TakeSnapshotReply() {
    if (!ExpectIn(RSCC_TAKE_REPLY_SIZE) || parameter2_ != RSCC_TAKE_CLASS) return BadCdbField();
    auto pending = array_.pending_takes.find(parameter1_);
    // The entry is erased once answered, so a second reply under the same key fails with a bad CDB
    // field.
    if (pending == array_.pending_takes.end()) return BadCdbField();
    std::vector<std::uint8_t> reply(RSCC_TAKE_REPLY_SIZE);
    WriteLe32(reply.data() + RSCC_TAKE_REPLY_TAG, pending->second.tag);
    WriteLe32(reply.data() + RSCC_TAKE_REPLY_TASK, pending->second.task);
    array_.pending_takes.erase(pending);
    return Reply(std::move(reply));
  }

  CommandOutput ExportSnapshot() {
    if (!ExpectIn(RSCC_COUNT_SIZE)) return BadCdbField();
    // Looked up by source LUN in parameter2 and tag in parameter1, the same order AttachAddress
    // uses with the LUN's snapshot_of and snapshot_tag.
    Snapshot* snapshot = array_.FindSnapshot(parameter2_, parameter1_);
    if (snapshot == nullptr) return BadCdbField();
    // A task the array no longer knows counts as finished, so the export goes ahead.
    if (const Task* task = array_.FindTask(snapshot->task);
        task && TaskStillRunning(*task, context_.now_ms)) {
      return NotReady();
    }
    // Exporting again returns the LUN already made instead of making a second one.
    if (!snapshot->exported_lun) {
      const Lun* source = array_.FindLun(snapshot->source_lun);
      Lun exported;
      exported.id = array_.next_lun_id++;
      // If the source LUN is gone, the exported LUN gets zero ids and sizes and a name like
      // "snap-7-".
      exported.vd_id = source ? source->vd_id : 0;
      // For example, tag 7 of "db" gives "snap-7-db", cut to kMaxNameLength characters.
      exported.vd_name =
          ("snap-" + std::to_string(snapshot->tag) + "-" + (source ? source->vd_name : ""))
              .substr(0, kMaxNameLength);
      exported.volume_group = source ? source->volume_group : 0;
      exported.size_mib = source ? source->size_mib : 0;
      exported.wwn = NewLunWwn(state_, array_.system_id, exported.id);
      exported.snapshot_of = snapshot->source_lun;
      exported.snapshot_tag = snapshot->tag;
      snapshot->exported_lun = exported.id;
      array_.luns.push_back(std::move(exported));
    }
    std::vector<std::uint8_t> reply(RSCC_COUNT_SIZE);
    WriteLe32(reply.data(), *snapshot->exported_lun);
    return Reply(std::move(reply));
  }

  CommandOutput GetSnapSpace() {
    if (!ExpectIn(RSCC_SNAP_SPACE_SIZE) || parameter2_ != 0) return BadCdbField();
    const Lun* lun = array_.FindLun(parameter1_);
    if (lun == nullptr) return BadCdbField();
    std::vector<std::uint8_t> reply(RSCC_SNAP_SPACE_SIZE);
    WriteLe64(reply.data(), lun->snap_space);
    return Reply(std::move(reply));
  }

  CommandOutput SetSnapSpace() {
    if (!ExpectOut(RSCC_SNAP_SPACE_SIZE) || parameter2_ != 0) return BadCdbField();
    Lun* lun = array_.FindLun(parameter1_);
    if (lun == nullptr) return BadCdbField();
    const std::uint64_t size = ReadLe64(input_.data_out.data());
    const VolumeGroup* group = array_.FindVolumeGroup(lun->volume_group);
    // The limit is the group's size in bytes: a 10 MiB group allows up to 10485760. A LUN whose
    // group is not found has no limit.
    if (group != nullptr && size > std::uint64_t{group->size_mib} * kMiB)
      return BadParameterValue();
    lun->snap_space = size;
    return Good();
  }

  CommandOutput GetAvailableSnapshots() {
    if (!ExpectIn(RSCC_COUNT_SIZE) || parameter2_ != 0) return BadCdbField();
    const Lun* lun = array_.FindLun(parameter1_);
    if (lun == nullptr) return BadCdbField();
    std::vector<std::uint8_t> reply(RSCC_COUNT_SIZE);
    WriteLe32(reply.data(), lun->avail_snaps);
    return Reply(std::move(reply));
  }

  CommandOutput SyncCache() {
    if (!ExpectIn(RSCC_COUNT_SIZE) || parameter2_ != RSCC_SYNC_CACHE_PARAMETER) {
      return BadCdbField();
    }
    if (array_.FindLun(parameter1_) == nullptr) return BadCdbField();
    std::vector<std::uint8_t> reply(RSCC_COUNT_SIZE);
    // The reply is the id of a new task, which the host then polls with TaskDone.
    WriteLe32(reply.data(), StartTask(array_, Task::Kind::kCacheSync, context_.now_ms));
    return Reply(std::move(reply));
  }

  // Answers the task's id while it runs and 0 once it has finished; a task
  // the array does not know (finished and forgotten) has finished.
  CommandOutput TaskDone() {
    if (!ExpectIn(RSCC_COUNT_SIZE) || parameter2_ != 0) return BadCdbField();
    std::vector<std::uint8_t> reply(RSCC_COUNT_SIZE);
    bool changed = false;
    // An unknown task leaves the reply zero. A finished snapshot task is kept so that
    // ExportSnapshot still finds it finished, while a finished cache-sync task is forgotten at
    // this poll.
    if (Task* task = array_.FindTask(parameter1_)) {
      if (TaskStillRunning(*task, context_.now_ms)) {
        if (task->polls_left > 0) {
          --task->polls_left;
          changed = true;
        }
        WriteLe32(reply.data(), task->id);
      } else if (task->kind == Task::Kind::kCacheSync) {
        std::erase_if(array_.tasks, [&](const Task& t) { return t.id == parameter1_; });
        changed = true;
      }
    }
    CommandOutput output = Reply(std::move(reply));
    output.changed_state = changed;
    return output;
  }

  CommandOutput DeleteSnapshotCommand() {
    if (!ExpectOut(0)) return BadCdbField();
    const Snapshot* snapshot = array_.FindSnapshot(parameter2_, parameter1_);
    if (snapshot == nullptr) return BadCdbField();
    DeleteSnapshot(state_, array_, *snapshot, context_);
    return Good();
  }

  CommandOutput ReplicateCheck() {
    if (!ExpectOut(0)) return BadCdbField();
    // Without the replication flag, these commands are answered as if they did not exist.
    if ((array_.flags & RSCC_FLAG_REPLICATION) == 0) return UnknownCommand();
    Snapshot* snapshot = array_.FindSnapshot(parameter2_, parameter1_);
    if (snapshot == nullptr) return BadCdbField();
    // Each check returns NOT READY until the count set at take time reaches zero; after that,
    // checks answer GOOD and change nothing.
    if (snapshot->replication_checks_left > 0) {
      --snapshot->replication_checks_left;
      return NotReady();
    }
    CommandOutput ready = Good();
    ready.changed_state = false;
    return ready;
  }

  CommandOutput ReplicateDelete() {
    if (!ExpectOut(0)) return BadCdbField();
    if ((array_.flags & RSCC_FLAG_REPLICATION) == 0) return UnknownCommand();
    Snapshot* snapshot = array_.FindSnapshot(parameter2_, parameter1_);
    if (snapshot == nullptr) return BadCdbField();
    // With no replication delay, the snapshot goes at once. Otherwise the deadline is set by the
    // first delete only, and FinishReplications removes the snapshot later.
    if (array_.timing.replication_ms == 0) {
      DeleteSnapshot(state_, array_, *snapshot, context_);
    } else if (!snapshot->replicated_at_ms) {
      snapshot->replicated_at_ms = context_.now_ms + array_.timing.replication_ms;
    }
    return Good();
  }

  CommandOutput AttachAddress() {
    if (!ExpectOut(0) || parameter2_ != 0) return BadCdbField();
    const Lun* lun = array_.FindLun(parameter1_);
    // Only an exported snapshot LUN can be attached.
    if (lun == nullptr || !lun->snapshot_of) return BadCdbField();
    Snapshot* snapshot = array_.FindSnapshot(*lun->snapshot_of, lun->snapshot_tag);
    // A repeat attach, or one whose snapshot has gone, answers GOOD and changes nothing.
    if (snapshot == nullptr || snapshot->attached) return Good();
    snapshot->attached = true;
    HostPath path;
    path.system_id = array_.system_id;
    path.lun_id = lun->id;
    // The new path shares adapter, bus and target with the source LUN's own path if there is one;
    // otherwise HostPath's defaults stay.
    auto source = std::find_if(state_.paths.begin(), state_.paths.end(), [&](const HostPath& p) {
      return !p.foreign && p.system_id == array_.system_id && p.lun_id == *lun->snapshot_of;
    });
    if (source != state_.paths.end()) {
      path.adapter = source->adapter;
      path.bus = source->bus;
      path.target = source->target;
    }
    path.lun = state_.FreeHostLun(path.adapter, path.bus, path.target);
    path.disk_number = state_.FreeDiskNumber();
    state_.paths.push_back(path);
    return Good();
  }

  EmulatorState& state_;
  Array& array_;
  const CommandInput& input_;
  const CommandContext& context_;
  const std::uint32_t parameter1_;
  const std::uint32_t parameter2_;
  const std::uint32_t length_;
};

}  // namespace

CommandOutput BadCdbField() { return CheckCondition(scsi::kInvalidFieldInCdb); }

CommandOutput CheckCondition(scsi::SenseCode code) {
  const auto sense = scsi::FixedSense(code);
  // The fixed sense bytes become the output's sense vector, with no data.
  return CommandOutput{scsi::kScsiStatusCheckCondition, {sense.begin(), sense.end()}, {}};
}

namespace {

bool ReplicationEnded(const Snapshot& snapshot, std::int64_t now_ms) {
  // Ended only when a deadline was set and now_ms has reached it.
  return snapshot.replicated_at_ms && *snapshot.replicated_at_ms <= now_ms;
}

}  // namespace

bool ReplicationsEnded(const EmulatorState& state, std::int64_t now_ms) {
  return std::any_of(state.arrays.begin(), state.arrays.end(), [&](const Array& array) {
    return std::any_of(
        array.snapshots.begin(), array.snapshots.end(),
        [&](const Snapshot& snapshot) { return ReplicationEnded(snapshot, now_ms); });
  });
}

bool FinishReplications(EmulatorState& state, const CommandContext& context) {
  bool finished = false;
  for (Array& array : state.arrays) {
    // Copies are collected first because DeleteSnapshot erases from array.snapshots, which cannot
    // be iterated while it changes.
    std::vector<Snapshot> ended;
    std::copy_if(
        array.snapshots.begin(), array.snapshots.end(), std::back_inserter(ended),
        [&](const Snapshot& snapshot) { return ReplicationEnded(snapshot, context.now_ms); });
    for (const Snapshot& snapshot : ended) DeleteSnapshot(state, array, snapshot, context);
    finished = finished || !ended.empty();
  }
  return finished;
}

CommandOutput ExecuteCommand(EmulatorState& state, const HostPath& device,
                             const CommandInput& input, const CommandContext& context) {
  if (input.cdb.empty()) return UnknownCommand();
  // A foreign path has no array here, so only standard commands reach it.
  Array* array = device.foreign ? nullptr : state.FindArray(device.system_id);
  CommandOutput output;
  const std::uint8_t op = input.cdb[0];
  if (IsStandardCommand(input.cdb)) {
    output = ExecuteStandardCommand(state, device, input);
  } else if (array == nullptr ||
             (op != RSCC_OPCODE_IN && op != RSCC_OPCODE_OUT && op != RSCC_OPCODE_ACT)) {
    output = UnknownCommand();
    // A rejected command changes nothing, so the state is not rewritten.
    output.changed_state = false;
  } else if (input.cdb.size() != RSCC_CDB_SIZE || input.cdb[RSCC_CDB_RESERVED] != 0 ||
             input.cdb[RSCC_CDB_RESERVED + 1] != 0) {
    output = BadCdbField();
    output.changed_state = false;
  } else {
    output = VendorCommand(state, *array, input, context).Run();
  }
  // The reply is cut to the host's room: a 40-byte property record with allocation 8 returns 8
  // bytes.
  if (output.data.size() > input.allocation) output.data.resize(input.allocation);
  return output;
}

}  // namespace vosk::emulator
