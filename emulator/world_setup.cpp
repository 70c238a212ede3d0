/*
 * Builds the emulated world inside an EmulatorState: arrays, their volume groups and LUNs, host
 * adapters, and the host paths through which a LUN or a foreign disk becomes visible. An array
 * must exist before its volume groups, and a volume group before the LUNs in it. Every path,
 * whether from AddLun, AddLunPath or AddForeignDisk, goes through PlacePath, which picks the host
 * LUN and disk number and creates a missing adapter.
 */
#include "emulator/world_setup.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "emulator/command_set.h"
#include "emulator/lun_identity.h"

namespace vosk::emulator {
namespace {

// Formats with uppercase hex digits and a 0x prefix, so 0xA1 gives "0xA1" and 7 gives "0x7". The
// 24-byte buffer holds the 18 characters of the largest 64-bit value plus the terminator.
std::string Hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

// Turns a missing array into an exception, so callers can use the returned reference without a
// null check.
Array& ExistingArray(EmulatorState& state, std::uint64_t system_id) {
  Array* array = state.FindArray(system_id);
  if (array == nullptr) throw std::invalid_argument("no array has system id " + Hex(system_id));
  return *array;
}

// A name of exactly kMaxNameLength characters passes and one more is refused; the tests expect 32
// to fail against a limit of 31.
void CheckName(const std::string& name, const char* what) {
  if (name.size() > kMaxNameLength) {
    throw std::invalid_argument(std::string(what) + " '" + name + "' is longer than " +
                                std::to_string(kMaxNameLength) + " characters");
  }
}

}  // namespace

void CheckInquiryText(const std::string& text, std::size_t field, const char* what) {
  // Whether char is signed or not, any byte of 0x80 or above falls outside 0x20..0x7E, so UTF-8
  // text is refused just as control characters such as tab are. An empty text passes.
  const bool printable =
      std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
  if (!printable || text.size() > field) {
    throw std::invalid_argument(std::string(what) + " '" + text + "' is not up to " +
                                std::to_string(field) + " printable ASCII characters");
  }
}

namespace {

// Places a path at `position`, creating the adapter when the host has none
// of that number yet.
void PlacePath(EmulatorState& state, HostPath path, const HostPosition& position) {
  // An adapter number not yet known is created with fail_inquiry false and appended at the end
  // without re-sorting.
  if (state.FindAdapter(position.adapter) == nullptr)
    state.adapters.push_back({position.adapter, false});
  path.adapter = position.adapter;
  path.bus = position.bus;
  path.target = position.target;
  // value_or evaluates its argument first, so FreeHostLun is called even when the caller gives a
  // LUN; the given LUN still wins.
  path.lun =
      position.lun.value_or(state.FreeHostLun(position.adapter, position.bus, position.target));
  // An explicit LUN can collide with an existing path at the same adapter, bus and target. That is
  // refused before the path is stored.
  const bool taken = std::any_of(state.paths.begin(), state.paths.end(), [&](const HostPath& p) {
    return p.adapter == path.adapter && p.bus == path.bus && p.target == path.target &&
           p.lun == path.lun;
  });
  if (taken) {
    throw std::invalid_argument("adapter " + std::to_string(path.adapter) + " bus " +
                                std::to_string(path.bus) + " target " +
                                std::to_string(path.target) + " LUN " + std::to_string(path.lun) +
                                " is already taken");
  }
  // The disk number is drawn only once the position is known to be free. FreeDiskNumber reuses the
  // number of an erased path, as the tests show.
  path.disk_number = state.FreeDiskNumber();
  state.paths.push_back(std::move(path));
}

}  // namespace

void AddArray(EmulatorState& state, const ArrayDefinition& definition) {
  // The duplicate system id is checked before the name, so a duplicate that also has a bad name
  // reports the duplicate.
  if (state.FindArray(definition.system_id) != nullptr) {
    throw std::invalid_argument("an array with system id " + Hex(definition.system_id) +
                                " exists already");
  }
  CheckName(definition.name, "array name");
  Array array;
  array.system_id = definition.system_id;
  array.name = definition.name;
  // Replication is the only flag set here; every other flag bit starts cleared.
  array.flags = definition.replication ? RSCC_FLAG_REPLICATION : 0;
  array.timing = definition.timing;
  state.arrays.push_back(std::move(array));
}

void AddVolumeGroup(EmulatorState& state, std::uint64_t system_id, std::uint32_t id,
                    std::uint32_t size_mib) {
  Array& array = ExistingArray(state, system_id);
  if (array.FindVolumeGroup(id) != nullptr) {
    throw std::invalid_argument("volume group " + std::to_string(id) + " exists already");
  }
  array.volume_groups.push_back({id, size_mib});
}

std::uint32_t AddLun(EmulatorState& state, const LunDefinition& definition) {
  Array& array = ExistingArray(state, definition.system_id);
  if (array.FindVolumeGroup(definition.volume_group) == nullptr) {
    throw std::invalid_argument("array " + Hex(definition.system_id) + " has no volume group " +
                                std::to_string(definition.volume_group));
  }
  // Without an explicit id, the array's next_lun_id is used. An explicit id may be any value,
  // including one below the counter, and is checked only for collisions.
  const std::uint32_t id = definition.id.value_or(array.next_lun_id);
  if (array.FindLun(id) != nullptr) {
    throw std::invalid_argument("LUN " + std::to_string(id) + " exists already");
  }
  Lun lun;
  lun.id = id;
  // vd_id always equals the LUN id. A defaulted name such as "vd12" goes through the same length
  // check as a given one.
  lun.vd_id = id;
  lun.vd_name = definition.vd_name.value_or("vd" + std::to_string(id));
  CheckName(lun.vd_name, "virtual disk name");
  lun.volume_group = definition.volume_group;
  lun.type = definition.type;
  lun.size_mib = definition.size_mib;
  // A caller-given world wide name must not belong to any LUN the host already has; otherwise
  // NewLunWwn generates one from this system id and LUN id.
  if (definition.wwn) {
    if (const auto owner = WwnOwner(state, *definition.wwn)) {
      throw std::invalid_argument("the world wide name is " + *owner + "'s already");
    }
    lun.wwn = *definition.wwn;
  } else {
    lun.wwn = NewLunWwn(state, definition.system_id, id);
  }
  lun.snap_space = definition.snap_space;
  lun.avail_snaps = definition.avail_snaps;
  // The host path is placed before the LUN is appended, so a taken position throws while the array
  // still lacks the LUN.
  if (definition.position) {
    HostPath path;
    path.system_id = definition.system_id;
    path.lun_id = id;
    PlacePath(state, path, *definition.position);
  }
  array.luns.push_back(std::move(lun));
  // Keeps the counter above every id used. With next_lun_id 2, an explicit id 5 moves it to 6, and
  // a later explicit id 1 leaves it at 6.
  array.next_lun_id = std::max(array.next_lun_id, id + 1);
  return id;
}

void AddAdapter(EmulatorState& state, std::uint32_t number, bool fail_inquiry) {
  // Adding a known adapter number only updates its fail_inquiry flag, so an adapter that PlacePath
  // created can be made to fail INQUIRY afterwards.
  if (Adapter* adapter = state.FindAdapter(number)) {
    adapter->fail_inquiry = fail_inquiry;
    return;
  }
  state.adapters.push_back({number, fail_inquiry});
  // Sorting after each insert keeps the adapters added here in ascending order of number.
  std::sort(state.adapters.begin(), state.adapters.end(),
            [](const Adapter& a, const Adapter& b) { return a.number < b.number; });
}

void AddLunPath(EmulatorState& state, std::uint64_t system_id, std::uint32_t lun_id,
                const HostPosition& position) {
  // An unknown array throws inside ExistingArray first; a known array without this LUN is refused
  // here.
  if (ExistingArray(state, system_id).FindLun(lun_id) == nullptr) {
    throw std::invalid_argument("array " + Hex(system_id) + " has no LUN " +
                                std::to_string(lun_id));
  }
  HostPath path;
  path.system_id = system_id;
  path.lun_id = lun_id;
  PlacePath(state, path, position);
}

void AddForeignDisk(EmulatorState& state, const HostPosition& position, const std::string& vendor,
                    const std::string& product) {
  CheckInquiryText(vendor, scsi::kInquiryVendorSize, "vendor");
  CheckInquiryText(product, scsi::kInquiryProductSize, "product");
  HostPath path;
  // A foreign path carries no system id or LUN id, only its vendor and product.
  path.foreign = true;
  path.vendor = vendor;
  path.product = product;
  PlacePath(state, path, position);
}

}  // namespace vosk::emulator
