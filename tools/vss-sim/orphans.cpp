#include "tools/vss-sim/orphans.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "emulator/emulated_host.h"
#include "provider/array/rscc.h"

namespace vosk::vss_sim {
namespace {

// Closes a list or link handle of the library when it goes.
class RsccHandle {
 public:
  RsccHandle() = default;
  ~RsccHandle() {
    if (handle_ != nullptr) (void)RSCC_close(handle_);
  }
  RsccHandle(const RsccHandle&) = delete;
  RsccHandle& operator=(const RsccHandle&) = delete;
  void** put() { return &handle_; }
  void* get() const { return handle_; }

 private:
  void* handle_ = nullptr;
};

}  // namespace

std::vector<Orphan> FindOrphans(const emulator::EmulatorState& world,
                                const std::vector<vss::ShadowCopy>& catalogue) {
  std::vector<Orphan> orphans;
  for (const emulator::Array& array : world.arrays) {
    for (const emulator::Snapshot& snapshot : array.snapshots) {
      Orphan orphan{array.system_id, snapshot.source_lun, snapshot.tag, snapshot.exported_lun, {}};
      if (snapshot.exported_lun) {
        auto path = std::find_if(world.paths.begin(), world.paths.end(), [&](const auto& p) {
          return !p.foreign && p.system_id == array.system_id && p.lun_id == *snapshot.exported_lun;
        });
        if (path != world.paths.end()) {
          orphan.disk = emulator::DiskPath(path->disk_number);
        }
      }
      const bool owned =
          !orphan.disk.empty() &&
          std::any_of(catalogue.begin(), catalogue.end(), [&](const vss::ShadowCopy& copy) {
            return copy.snapshot_disk == orphan.disk;
          });
      if (!owned) orphans.push_back(orphan);
    }
  }
  return orphans;
}

std::uint32_t DeleteOrphan(const Orphan& orphan, std::string& message) {
  RsccHandle list;
  std::uint32_t code = RSCC_discover_ex(0, reinterpret_cast<rscc_list*>(list.put()));
  if (code != RSCC_OK) {
    message = "the arrays cannot be discovered";
    return code;
  }
  std::array<std::uint8_t, RSCC_DESC_SIZE> desc{};
  for (;;) {
    std::uint32_t length = RSCC_DESC_SIZE;
    code = RSCC_enum_next(list.get(), desc.data(), &length);
    if (code != RSCC_OK) {
      message = "no device of the array is on the host";
      return code;
    }
    std::uint64_t system_id = 0;  // discovery put it there, in host order
    std::memcpy(&system_id, desc.data() + RSCC_DESC_SYSTEM_ID, sizeof system_id);
    if (system_id == orphan.system_id) break;
  }
  RsccHandle link;
  std::array<std::uint8_t, RSCC_SUBSYSTEM_PROP_SIZE> subsystem{};
  code = RSCC_open_link(desc.data(), subsystem.data(), reinterpret_cast<rscc_link*>(link.put()));
  if (code != RSCC_OK) {
    message = "the array cannot be linked to";
    return code;
  }
  code = RSCC_delete_snapshot(link.get(), orphan.source_lun, orphan.tag);
  if (code != RSCC_OK) message = "the array refused the delete";
  return code;
}

}  // namespace vosk::vss_sim
