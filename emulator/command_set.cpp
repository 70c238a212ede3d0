#include "emulator/command_set.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "base/byte_order.h"
#include "emulator/lun_data.h"
#include "provider/array/rscc.h"

namespace vosk::emulator {
namespace {

// The array's own field of the LUN record, beyond what the system reads.
constexpr std::size_t kLunPropLunId = 56;
constexpr std::size_t kTakeRequestSize = 68;
constexpr std::size_t kSnapshotNameFieldSize = 64;
constexpr std::uint32_t kTakeSnapshotClass = 3;
constexpr std::uint32_t kSyncCacheParameter = 4;
constexpr std::uint64_t kMiB = 1024 * 1024;

enum PropertyClass : std::uint32_t { kSubsystem = 0, kVolumeGroupClass = 3, kLunClass = 4 };

// Appends a big-endian number to a page being built.
void AppendBe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.resize(out.size() + 4);
  WriteBe32(out.data() + out.size() - 4, value);
}

void AppendBe64(std::vector<std::uint8_t>& out, std::uint64_t value) {
  out.resize(out.size() + 8);
  WriteBe64(out.data() + out.size() - 8, value);
}

// Copies `text` into a field, cut at the field's size: a name of the full
// width leaves no NUL, as a damaged array would send it.
void PutText(std::vector<std::uint8_t>& out, std::size_t offset, const std::string& text,
             std::size_t field) {
  std::memcpy(out.data() + offset, text.data(), std::min(text.size(), field));
}

CommandOutput Reply(std::vector<std::uint8_t> data) {
  return CommandOutput{status::kGood, {}, std::move(data)};
}

CommandOutput Good() { return CommandOutput{}; }

CommandOutput UnknownCommand() { return CheckCondition(sense_key::kIllegalRequest, 0x20, 0x00); }
CommandOutput BadCdbField() { return CheckCondition(sense_key::kIllegalRequest, 0x24, 0x00); }
CommandOutput BadParameterField() { return CheckCondition(sense_key::kIllegalRequest, 0x26, 0x00); }
CommandOutput BadParameterValue() { return CheckCondition(sense_key::kIllegalRequest, 0x26, 0x02); }
CommandOutput NotReady() { return CheckCondition(sense_key::kNotReady, 0x04, 0x03); }
CommandOutput NoResources() { return CheckCondition(sense_key::kAbortedCommand, 0x55, 0x03); }

bool TaskStillRunning(const Task& task, std::int64_t now_ms) {
  return task.polls_left > 0 || now_ms < task.done_at_ms;
}

std::uint32_t StartTask(Array& array, Task::Kind kind, std::int64_t now_ms) {
  const std::uint32_t id = array.next_task++;
  array.tasks.push_back({id, kind, array.timing.task_polls, now_ms + array.timing.task_ms});
  return id;
}

void RemovePathsOf(EmulatorState& state, std::uint64_t system_id, std::uint32_t lun_id) {
  std::erase_if(state.paths, [&](const HostPath& path) {
    return !path.foreign && path.system_id == system_id && path.lun_id == lun_id;
  });
}

void DeleteSnapshot(EmulatorState& state, Array& array, const Snapshot& snapshot,
                    const CommandContext& context) {
  if (context.data_root) {
    DeleteSnapshotData(*context.data_root, array.system_id, snapshot.source_lun, snapshot.tag);
  }
  if (snapshot.exported_lun) {
    RemovePathsOf(state, array.system_id, *snapshot.exported_lun);
    std::erase_if(array.luns, [&](const Lun& lun) { return lun.id == *snapshot.exported_lun; });
  }
  if (Lun* source = array.FindLun(snapshot.source_lun)) ++source->avail_snaps;
  const std::uint32_t source_lun = snapshot.source_lun, tag = snapshot.tag;
  std::erase_if(array.snapshots,
                [&](const Snapshot& s) { return s.source_lun == source_lun && s.tag == tag; });
}

// The vendor commands, once the CDB's common fields have been checked.
class VendorCommand {
 public:
  VendorCommand(EmulatorState& state, Array& array, const CommandInput& input,
                const CommandContext& context)
      : state_(state),
        array_(array),
        input_(input),
        context_(context),
        parameter1_(ReadBe32(input.cdb.data() + 2)),
        parameter2_(ReadBe32(input.cdb.data() + 6)),
        length_(ReadBe32(input.cdb.data() + 10)) {}

  CommandOutput Run() {
    CommandOutput output = Dispatch();
    if (OnlyReads()) output.changed_state = false;
    return output;
  }

 private:
  // The reads that never change the array. Task-done and replication
  // checks change it only while they count down, and say so themselves.
  bool OnlyReads() const {
    const std::uint8_t op = input_.cdb[0], sub = input_.cdb[1];
    return op == opcode::kVendorIn && (sub == 0x01 || sub == 0x04 || sub == 0x08 || sub == 0x09);
  }

  CommandOutput Dispatch() {
    const std::uint8_t op = input_.cdb[0], sub = input_.cdb[1];
    if (op == opcode::kVendorIn) {
      switch (sub) {
        case 0x01:
          return GetProperty();
        case 0x02:
          return TakeSnapshotReply();
        case 0x04:
          return GetSystemId();
        case 0x07:
          return ExportSnapshot();
        case 0x08:
          return GetSnapSpace();
        case 0x09:
          return GetAvailableSnapshots();
        case 0x0A:
          return SyncCache();
        case 0x0B:
          return TaskDone();
      }
    } else if (op == opcode::kVendorOut) {
      switch (sub) {
        case 0x06:
          return DeleteSnapshotCommand();
        case 0x81:
          return TakeSnapshotRequest();
        case 0x82:
          return SetSnapSpace();
        case 0x8A:
          return ReplicateCheck();
        case 0x8B:
          return ReplicateDelete();
      }
    } else if (op == opcode::kVendorAct && sub == 0x86) {
      return AttachAddress();
    }
    return UnknownCommand();
  }

  bool ExpectIn(std::uint32_t length) const { return input_.data_in && length_ == length; }
  bool ExpectOut(std::uint32_t length) const {
    return !input_.data_in && length_ == length && input_.data_out.size() == length;
  }

  CommandOutput GetProperty() {
    if (!input_.data_in || length_ == 0) return BadCdbField();
    std::vector<std::uint8_t> record;
    switch (parameter2_) {
      case kSubsystem:
        if (parameter1_ != 0) return BadCdbField();
        record.assign(RSCC_SUBSYSTEM_PROP_SIZE, 0);
        WriteLe32(record.data(), RSCC_SUBSYSTEM_PROP_SIZE);  // the record's length
        PutText(record, RSCC_SUBSYSTEM_PROP_NAME, array_.name, RSCC_SUBSYSTEM_PROP_NAME_SIZE);
        WriteLe32(record.data() + RSCC_SUBSYSTEM_PROP_FLAGS, array_.flags);
        break;
      case kVolumeGroupClass: {
        const VolumeGroup* group = array_.FindVolumeGroup(parameter1_);
        if (group == nullptr) return BadCdbField();
        record.assign(RSCC_VG_PROP_SIZE, 0);
        WriteLe32(record.data(), group->id);  // the array's own, in the part not used
        WriteLe32(record.data() + RSCC_VG_PROP_SIZE_MIB, group->size_mib);
        break;
      }
      case kLunClass: {
        const Lun* lun = array_.FindLun(parameter1_);
        if (lun == nullptr) return BadCdbField();
        record.assign(RSCC_LUN_PROP_SIZE, 0);
        WriteLe32(record.data() + RSCC_LUN_PROP_VD_ID, lun->vd_id);
        WriteLe32(record.data() + RSCC_LUN_PROP_VOLUME_GROUP, lun->volume_group);
        PutText(record, RSCC_LUN_PROP_VD_NAME, lun->vd_name, RSCC_LUN_PROP_VD_NAME_SIZE);
        WriteLe64(record.data() + RSCC_LUN_PROP_WWN, lun->wwn);
        WriteLe32(record.data() + RSCC_LUN_PROP_TYPE, lun->type);
        WriteLe32(record.data() + RSCC_LUN_PROP_SIZE_MIB, lun->size_mib);
        WriteLe32(record.data() + kLunPropLunId, lun->id);
        break;
      }
      default:
        return BadCdbField();
    }
    return Reply(std::move(record));
  }

  CommandOutput GetSystemId() {
    if (!ExpectIn(8) || parameter1_ != 0 || parameter2_ != 0) return BadCdbField();
    std::vector<std::uint8_t> reply;
    AppendBe64(reply, array_.system_id);
    return Reply(std::move(reply));
  }

  CommandOutput TakeSnapshotRequest() {
    if (!ExpectOut(kTakeRequestSize) || parameter2_ != kTakeSnapshotClass) return BadCdbField();
    const auto data = input_.data_out;
    Lun* lun = array_.FindLun(static_cast<std::uint32_t>(ReadLe32(data.data())));
    const auto name_field = data.subspan(4, kSnapshotNameFieldSize);
    const auto nul = std::find(name_field.begin(), name_field.end(), 0);
    if (lun == nullptr || lun->snapshot_of || nul == name_field.end()) return BadParameterField();
    if (lun->snap_space == 0 || lun->avail_snaps == 0) return NoResources();
    CommandOutput output = Good();
    // The snapshot holds the data as the command finds it: under the
    // store's lock no other command changes the array meanwhile.
    if (context_.data_root) {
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
    array_.pending_takes[parameter1_] = {snapshot.tag, snapshot.task};
    array_.snapshots.push_back(std::move(snapshot));
    return output;
  }

  CommandOutput TakeSnapshotReply() {
    if (!ExpectIn(8) || parameter2_ != kTakeSnapshotClass) return BadCdbField();
    auto pending = array_.pending_takes.find(parameter1_);
    if (pending == array_.pending_takes.end()) return BadCdbField();
    std::vector<std::uint8_t> reply(8);
    WriteLe32(reply.data(), pending->second.tag);
    WriteLe32(reply.data() + 4, pending->second.task);
    array_.pending_takes.erase(pending);
    return Reply(std::move(reply));
  }

  CommandOutput ExportSnapshot() {
    if (!ExpectIn(4)) return BadCdbField();
    Snapshot* snapshot = array_.FindSnapshot(parameter2_, parameter1_);
    if (snapshot == nullptr) return BadCdbField();
    if (const Task* task = array_.FindTask(snapshot->task);
        task && TaskStillRunning(*task, context_.now_ms)) {
      return NotReady();
    }
    if (!snapshot->exported_lun) {
      const Lun* source = array_.FindLun(snapshot->source_lun);
      Lun exported;
      exported.id = array_.next_lun_id++;
      exported.vd_id = source ? source->vd_id : 0;
      exported.vd_name =
          ("snap-" + std::to_string(snapshot->tag) + "-" + (source ? source->vd_name : ""))
              .substr(0, kMaxNameLength);
      exported.volume_group = source ? source->volume_group : 0;
      exported.size_mib = source ? source->size_mib : 0;
      exported.wwn = DefaultWwn(array_.system_id, exported.id);
      exported.snapshot_of = snapshot->source_lun;
      exported.snapshot_tag = snapshot->tag;
      snapshot->exported_lun = exported.id;
      array_.luns.push_back(std::move(exported));
    }
    std::vector<std::uint8_t> reply(4);
    WriteLe32(reply.data(), *snapshot->exported_lun);
    return Reply(std::move(reply));
  }

  CommandOutput GetSnapSpace() {
    if (!ExpectIn(8) || parameter2_ != 0) return BadCdbField();
    const Lun* lun = array_.FindLun(parameter1_);
    if (lun == nullptr) return BadCdbField();
    std::vector<std::uint8_t> reply(8);
    WriteLe64(reply.data(), lun->snap_space);
    return Reply(std::move(reply));
  }

  CommandOutput SetSnapSpace() {
    if (!ExpectOut(8) || parameter2_ != 0) return BadCdbField();
    Lun* lun = array_.FindLun(parameter1_);
    if (lun == nullptr) return BadCdbField();
    const std::uint64_t size = ReadLe64(input_.data_out.data());
    const VolumeGroup* group = array_.FindVolumeGroup(lun->volume_group);
    if (group != nullptr && size > std::uint64_t{group->size_mib} * kMiB)
      return BadParameterValue();
    lun->snap_space = size;
    return Good();
  }

  CommandOutput GetAvailableSnapshots() {
    if (!ExpectIn(4) || parameter2_ != 0) return BadCdbField();
    const Lun* lun = array_.FindLun(parameter1_);
    if (lun == nullptr) return BadCdbField();
    std::vector<std::uint8_t> reply(4);
    WriteLe32(reply.data(), lun->avail_snaps);
    return Reply(std::move(reply));
  }

  CommandOutput SyncCache() {
    if (!ExpectIn(4) || parameter2_ != kSyncCacheParameter) return BadCdbField();
    if (array_.FindLun(parameter1_) == nullptr) return BadCdbField();
    std::vector<std::uint8_t> reply(4);
    WriteLe32(reply.data(), StartTask(array_, Task::Kind::kCacheSync, context_.now_ms));
    return Reply(std::move(reply));
  }

  // Answers the task's id while it runs and 0 once it has finished; a task
  // the array does not know (finished and forgotten) has finished.
  CommandOutput TaskDone() {
    if (!ExpectIn(4) || parameter2_ != 0) return BadCdbField();
    std::vector<std::uint8_t> reply(4);
    bool changed = false;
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
    if ((array_.flags & kReplicationFlag) == 0) return UnknownCommand();
    Snapshot* snapshot = array_.FindSnapshot(parameter2_, parameter1_);
    if (snapshot == nullptr) return BadCdbField();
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
    if ((array_.flags & kReplicationFlag) == 0) return UnknownCommand();
    Snapshot* snapshot = array_.FindSnapshot(parameter2_, parameter1_);
    if (snapshot == nullptr) return BadCdbField();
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
    if (lun == nullptr || !lun->snapshot_of) return BadCdbField();
    Snapshot* snapshot = array_.FindSnapshot(*lun->snapshot_of, lun->snapshot_tag);
    if (snapshot == nullptr || snapshot->attached) return Good();
    snapshot->attached = true;
    HostPath path;
    path.system_id = array_.system_id;
    path.lun_id = lun->id;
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

// Standard INQUIRY and the VPD pages.
class Inquiry {
 public:
  Inquiry(const HostPath& device, const Lun* lun, std::uint64_t system_id)
      : device_(device), lun_(lun), system_id_(system_id) {}

  CommandOutput Run(const CommandInput& input) const {
    const auto cdb = input.cdb;
    if (cdb.size() != 6 || !input.data_in || (cdb[1] & 0xFE) != 0) return BadCdbField();
    const std::uint32_t allocation = ReadBe16(cdb.data() + 3);
    if (allocation != input.allocation) return BadCdbField();
    const bool vital_product_data = (cdb[1] & 0x01) != 0;
    std::vector<std::uint8_t> reply;
    if (!vital_product_data) {
      if (cdb[2] != 0) return BadCdbField();
      reply = StandardInquiryData(device_);
    } else if (cdb[2] == 0x00) {
      reply = SupportedPages();
    } else if (cdb[2] == 0x80) {
      reply = SerialNumber();
    } else if (cdb[2] == 0x83) {
      reply = DeviceIdentification();
    } else {
      return BadCdbField();
    }
    return Reply(std::move(reply));
  }

 private:
  std::vector<std::uint8_t> SupportedPages() const {
    return {0x00, 0x00, 0x00, 3, 0x00, 0x80, 0x83};
  }

  std::string Serial() const {
    char text[17];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(Wwn()));
    return text;
  }

  std::vector<std::uint8_t> SerialNumber() const {
    const std::string serial = Serial();
    std::vector<std::uint8_t> page(4 + serial.size(), 0);
    page[1] = 0x80;
    page[3] = static_cast<std::uint8_t>(serial.size());
    std::memcpy(page.data() + 4, serial.data(), serial.size());
    return page;
  }

  std::uint64_t Wwn() const { return lun_ ? lun_->wwn : ForeignDiskWwn(device_.disk_number); }

  // An NAA designator with the world wide name, and for the array's LUNs a
  // 12-byte vendor-specific binary one: system id, then LUN id, big-endian.
  std::vector<std::uint8_t> DeviceIdentification() const {
    std::vector<std::uint8_t> page = {0x00, 0x83, 0x00, 0x00};
    AppendBe32(page, 0x01030008);  // binary, logical unit, NAA, 8 bytes
    AppendBe64(page, Wwn());
    if (lun_ != nullptr) {
      AppendBe32(page, 0x0100000C);  // binary, vendor specific, 12 bytes
      AppendBe64(page, system_id_);
      AppendBe32(page, lun_->id);
    }
    page[3] = static_cast<std::uint8_t>(page.size() - 4);
    return page;
  }

  const HostPath& device_;
  const Lun* lun_;
  std::uint64_t system_id_;
};

}  // namespace

std::vector<std::uint8_t> StandardInquiryData(const HostPath& device) {
  std::vector<std::uint8_t> data(36, ' ');
  data[0] = 0x00;  // connected direct-access block device
  data[1] = 0x00;
  data[2] = 0x05;  // SPC-3
  data[3] = 0x02;
  data[4] = 36 - 5;
  data[5] = data[6] = 0;
  data[7] = 0x02;  // CmdQue: the device queues commands
  std::memcpy(&data[8], device.vendor.data(), std::min<std::size_t>(device.vendor.size(), 8));
  std::memcpy(&data[16], device.product.data(), std::min<std::size_t>(device.product.size(), 16));
  std::memcpy(&data[32], "0100", 4);
  return data;
}

std::vector<std::uint8_t> FixedSense(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
  std::vector<std::uint8_t> sense(18, 0);
  sense[0] = 0x70;
  sense[2] = key;
  sense[7] = 10;
  sense[12] = asc;
  sense[13] = ascq;
  return sense;
}

CommandOutput CheckCondition(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
  return CommandOutput{status::kCheckCondition, FixedSense(key, asc, ascq), {}};
}

std::uint64_t DefaultWwn(std::uint64_t system_id, std::uint32_t lun_id) {
  return 0x5001C00000000000ull | (system_id & 0xFFFFFF) << 20 | (lun_id & 0xFFFFF);
}

std::uint64_t ForeignDiskWwn(std::uint32_t disk_number) {
  return 0x5000C50000000000ull | disk_number;
}

namespace {

bool ReplicationEnded(const Snapshot& snapshot, std::int64_t now_ms) {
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
  Array* array = device.foreign ? nullptr : state.FindArray(device.system_id);
  const Lun* lun = array ? array->FindLun(device.lun_id) : nullptr;
  CommandOutput output;
  const std::uint8_t op = input.cdb[0];
  if (op == opcode::kInquiry) {
    output = Inquiry(device, lun, array ? array->system_id : 0).Run(input);
    output.changed_state = false;
  } else if (array == nullptr ||
             (op != opcode::kVendorIn && op != opcode::kVendorOut && op != opcode::kVendorAct)) {
    output = UnknownCommand();
    output.changed_state = false;
  } else if (input.cdb.size() != 16 || input.cdb[14] != 0 || input.cdb[15] != 0) {
    output = BadCdbField();
    output.changed_state = false;
  } else {
    output = VendorCommand(state, *array, input, context).Run();
  }
  if (output.data.size() > input.allocation) output.data.resize(input.allocation);
  return output;
}

}  // namespace vosk::emulator
