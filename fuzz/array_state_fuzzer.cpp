// The emulator's state file, array.json: StateFromJson over the fuzzer's
// text, and when it parses, the emulated array serving that state to the
// RSCC_ routines through the emulated SCSI host, as the provider drives it:
// discovery, links, each LUN's properties, snapshot space, cache flush,
// and a snapshot taken, exported, attached, replicated and deleted; then
// INQUIRY and the VPD pages of each disk. Whatever the state says (ids
// that name nothing, faults of any shape), every command gets an answer.
// A state that parses must write back to text that reads as the same state.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <span>
#include <string_view>

#include "emulator/emulated_host.h"
#include "emulator/state_json.h"
#include "provider/array/rscc.h"

namespace {

using vosk::emulator::ArrayEmulator;
using vosk::emulator::EmulatorState;

constexpr std::size_t kMaxObjects = 8;
constexpr std::int64_t kNowMs = 1767225600000;  // 2026-01-01

template <typename Items>
auto FirstFew(const Items& items) {
  return std::span(items.data(), std::min(items.size(), kMaxObjects));
}

void DriveLun(rscc_link link, std::uint32_t lun, std::uint32_t volume_group) {
  std::uint8_t prop[4096];
  std::uint32_t length = sizeof prop;
  (void)RSCC_get_prop(link, RSCC_PROP_LUN, lun, prop, &length);
  length = sizeof prop;
  (void)RSCC_get_prop(link, RSCC_PROP_VOLUME_GROUP, volume_group, prop, &length);
  std::uint64_t space = 0;
  (void)RSCC_get_snap_space(link, lun, &space);
  (void)RSCC_set_snap_space(link, lun, space + (1u << 20));
  std::uint32_t count = 0, task = 0, tag = 0, snapshot_lun = 0;
  (void)RSCC_get_avail_snaps(link, lun, &count);
  if (RSCC_sync_cache(link, lun, &task) == RSCC_OK) (void)RSCC_task_done(link, task);
  if (RSCC_take_snapshot(link, lun, "fuzz", &tag, &task) != RSCC_OK) return;
  (void)RSCC_task_done(link, task);
  if (RSCC_export_snapshot(link, lun, tag, &snapshot_lun) == RSCC_OK) {
    (void)RSCC_attach_address(link, snapshot_lun);
  }
  (void)RSCC_replicate_check(link, lun, tag);
  (void)RSCC_replicate_delete(link, lun, tag);
  (void)RSCC_delete_snapshot(link, lun, tag);
}

// What the state already holds: its snapshots and tasks.
void DriveExisting(rscc_link link, const vosk::emulator::Array& array) {
  for (const auto& snapshot : FirstFew(array.snapshots)) {
    std::uint32_t snapshot_lun = 0;
    if (RSCC_export_snapshot(link, snapshot.source_lun, snapshot.tag, &snapshot_lun) == RSCC_OK) {
      (void)RSCC_attach_address(link, snapshot_lun);
    }
    (void)RSCC_delete_snapshot(link, snapshot.source_lun, snapshot.tag);
  }
  for (const auto& task : FirstFew(array.tasks)) (void)RSCC_task_done(link, task.id);
}

void Inquire(vosk::scsi::ScsiHost& host, std::uint32_t disk) {
  using namespace vosk::scsi;
  const std::uint8_t pages[][2] = {{0, 0},
                                   {kInquiryEvpd, kVpdSupportedPages},
                                   {kInquiryEvpd, kVpdUnitSerialNumber},
                                   {kInquiryEvpd, kVpdDeviceIdentification},
                                   {kInquiryEvpd, 0x42}};
  for (const auto& page : pages) {
    const std::uint8_t cdb[kInquiryCdbSize] = {kOpcodeInquiry, page[0], page[1], 0, 255, 0};
    std::uint8_t reply[255];
    vosk::scsi::PassThroughResult result;
    (void)host.PassThrough(vosk::emulator::DiskPath(disk), {},
                           {cdb, vosk::scsi::DataDirection::kIn, reply}, result);
  }
}

void Serve(const EmulatorState& state) {
  ArrayEmulator emulator(
      vosk::emulator::MakeMemoryStore(), [] { return kNowMs; },
      [](std::chrono::steady_clock::time_point, std::chrono::milliseconds) {});
  emulator.Transact([&](EmulatorState& kept) {
    kept = state;
    return true;
  });
  vosk::emulator::ScopedEmulatedScsiHost scoped(emulator);
  rscc_list list = nullptr;
  if (RSCC_discover_ex(0x00, &list) == RSCC_OK) {
    std::uint8_t desc[RSCC_DESC_SIZE];
    std::size_t links = 0;
    for (std::uint32_t length = sizeof desc;
         links < kMaxObjects && RSCC_enum_next(list, desc, &length) == RSCC_OK;
         length = sizeof desc, ++links) {
      rscc_link link = nullptr;
      if (RSCC_open_link(desc, nullptr, &link) != RSCC_OK) continue;
      std::uint64_t system_id = 0;
      std::memcpy(&system_id, desc + RSCC_DESC_SYSTEM_ID, 8);
      for (const auto& array : FirstFew(state.arrays)) {
        if (array.system_id != system_id) continue;
        DriveExisting(link, array);
        for (const auto& lun : FirstFew(array.luns)) DriveLun(link, lun.id, lun.volume_group);
      }
      (void)RSCC_close(link);
    }
    (void)RSCC_close(list);
  }
  for (const auto& path : FirstFew(state.paths)) Inquire(scoped.host(), path.disk_number);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  EmulatorState state;
  try {
    state = vosk::emulator::StateFromJson(text);
  } catch (const vosk::emulator::StateFormatError&) {
    return 0;
  }
  const std::string written = vosk::emulator::StateToJson(state);
  if (vosk::emulator::StateToJson(vosk::emulator::StateFromJson(written)) != written) {
    __builtin_trap();
  }
  Serve(state);
  return 0;
}
