// The RSCC_ routines against a device that answers with the fuzzer's bytes
// (answering_host.h): discovery over scripted adapters and disks, links,
// and a script of routine calls whose replies, statuses and sense data the
// input decides. The library must answer every one with a library code.
//
// Input: the calls, one u8 each (the routine, below) with its arguments,
// and the host's answers in the order the library asks for them.
#include <cstring>
#include <vector>

#include "fuzz/answering_host.h"
#include "provider/array/rscc.h"

namespace {

using vosk::fuzz::ByteScript;

constexpr int kMaxCalls = 64;

// A descriptor like the ones discovery makes: the path of a disk, bus 1,
// target 2, LUN 3.
std::vector<std::uint8_t> Descriptor() {
  std::vector<std::uint8_t> desc(RSCC_DESC_SIZE, 0);
  constexpr char kPath[] = "\\\\.\\physicaldrive3";
  std::memcpy(desc.data() + RSCC_DESC_PATH, kPath, sizeof kPath - 1);
  const std::uint32_t address[3] = {1, 2, 3};
  std::memcpy(desc.data() + RSCC_DESC_BUS, address, sizeof address);
  return desc;
}

class Session {
 public:
  explicit Session(ByteScript& script) : script_(script) {}
  ~Session() {
    for (rscc_link link : links_) (void)RSCC_close(link);
  }

  void Run() {
    for (int call = 0; call < kMaxCalls && !script_.empty(); ++call) Call(script_.U8());
  }

 private:
  void Call(std::uint8_t routine) {
    switch (routine % 20) {
      case 0:
        return Discover();
      case 1: {
        std::vector<std::uint8_t> desc = Descriptor();
        std::uint8_t prop[RSCC_SUBSYSTEM_PROP_SIZE];
        rscc_link link = nullptr;
        if (RSCC_open_link(desc.data(), prop, &link) == RSCC_OK) links_.push_back(link);
        return;
      }
      case 2: {
        std::vector<std::uint8_t> desc = Descriptor();
        (void)RSCC_get_system_id(desc.data());
        return;
      }
      case 3:
        return Close();
    }
    rscc_link link = Link();
    if (link == nullptr) return;
    const std::uint32_t lun = script_.U32();
    switch (routine % 20) {
      case 4: {
        const std::uint32_t prop_class = script_.U8() % 5;
        std::uint32_t length = script_.U16();
        std::vector<std::uint8_t> buffer(length);
        (void)RSCC_get_prop(link, prop_class, lun, buffer.data(), &length);
        return;
      }
      case 5: {
        std::uint64_t size = 0;
        (void)RSCC_get_snap_space(link, lun, &size);
        return;
      }
      case 6:
        (void)RSCC_set_snap_space(link, lun, script_.U64());
        return;
      case 7: {
        std::uint32_t count = 0;
        (void)RSCC_get_avail_snaps(link, lun, &count);
        return;
      }
      case 8: {
        std::uint32_t task = 0;
        (void)RSCC_sync_cache(link, lun, &task);
        return;
      }
      case 9:
        (void)RSCC_task_done(link, lun);
        return;
      case 10: {
        const std::string name = script_.Text(script_.U8() % 72);
        std::uint32_t tag = 0, task = 0;
        (void)RSCC_take_snapshot(link, lun, name.c_str(), &tag, &task);
        return;
      }
      case 11: {
        std::uint32_t snapshot_lun = 0;
        (void)RSCC_export_snapshot(link, lun, script_.U32(), &snapshot_lun);
        return;
      }
      case 12:
        (void)RSCC_attach_address(link, lun);
        return;
      case 13:
        (void)RSCC_delete_snapshot(link, lun, script_.U32());
        return;
      case 14:
        (void)RSCC_replicate_check(link, lun, script_.U32());
        return;
      case 15:
        (void)RSCC_replicate_delete(link, lun, script_.U32());
        return;
      case 16: {
        const auto cdb = script_.Bytes(script_.U8() % 20);
        std::uint32_t length = script_.U16();
        std::vector<std::uint8_t> reply(length);
        (void)RSCC_send_in(link, cdb.data(), static_cast<std::uint32_t>(cdb.size()), reply.data(),
                           &length);
        return;
      }
      case 17: {
        const auto cdb = script_.Bytes(script_.U8() % 20);
        const std::vector<std::uint8_t> data(script_.U32() % 70000, 0x5A);
        (void)RSCC_send_out(link, cdb.data(), static_cast<std::uint32_t>(cdb.size()), data.data(),
                            static_cast<std::uint32_t>(data.size()));
        return;
      }
      default: {
        const std::uint8_t status = script_.U8();
        std::uint8_t sense[vosk::scsi::kSenseBytes] = {};
        const auto given = script_.Bytes(sizeof sense);
        std::copy(given.begin(), given.end(), sense);
        (void)RSCC_map_status(status, sense);
        return;
      }
    }
  }

  // Discovers the devices of a type the input names and opens a link to
  // each one listed, as the provider does.
  void Discover() {
    rscc_list list = nullptr;
    if (RSCC_discover_ex(script_.U8(), &list) != RSCC_OK) return;
    std::uint8_t desc[RSCC_DESC_SIZE];
    for (std::uint32_t length = sizeof desc; RSCC_enum_next(list, desc, &length) == RSCC_OK;
         length = sizeof desc) {
      rscc_link link = nullptr;
      if (RSCC_open_link(desc, nullptr, &link) == RSCC_OK) links_.push_back(link);
    }
    (void)RSCC_close(list);
  }

  rscc_link Link() {
    if (links_.empty()) return nullptr;
    return links_[script_.U8() % links_.size()];
  }

  void Close() {
    if (links_.empty()) return;
    const std::size_t index = script_.U8() % links_.size();
    (void)RSCC_close(links_[index]);
    links_.erase(links_.begin() + static_cast<std::ptrdiff_t>(index));
  }

  ByteScript& script_;
  std::vector<rscc_link> links_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteScript script(data, size);
  vosk::fuzz::AnsweringScsiHost host(script);
  const vosk::scsi::ScopedScsiHostOverride override_host(host);
  Session(script).Run();
  return 0;
}
