// vosk-rscc: the array control library from the shell. It discovers the
// arrays the host sees and sends single commands to one of them, printing
// what the library returns; every failure prints the library code.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/byte_order.h"
#include "commandline/numbers.h"
#include "commandline/subcommands.h"
#include "emulator/configured_host.h"
#include "provider/array/rscc.h"

namespace {

constexpr const char* kUsage =
    "usage: vosk-rscc discover\n"
    "       vosk-rscc lun      SYSTEM-ID LUN\n"
    "       vosk-rscc snapshot SYSTEM-ID LUN [NAME]   take, wait, export and attach\n"
    "       vosk-rscc delete   SYSTEM-ID LUN TAG\n"
    "Numbers are decimal or 0x-prefixed hexadecimal. The SCSI host is the state root's\n"
    "(the emulated array unless $VOSK_ROOT/scsi-host says \"linux\").\n";

// Holds one discovery descriptor as raw bytes. The system id is its first eight bytes in host
// order, the device path is a text field cut at its first NUL or at RSCC_DESC_PATH_SIZE, and field
// reads four bytes at an offset.
struct Descriptor {
  std::uint8_t bytes[RSCC_DESC_SIZE];
  std::uint64_t system_id() const {
    std::uint64_t id;
    std::memcpy(&id, bytes, 8);
    return id;
  }
  std::string path() const {
    const auto* text = reinterpret_cast<const char*>(bytes + RSCC_DESC_PATH);
    return std::string(text, strnlen(text, RSCC_DESC_PATH_SIZE));
  }
  std::uint32_t field(std::size_t offset) const {
    std::uint32_t value;
    std::memcpy(&value, bytes + offset, 4);
    return value;
  }
};

// Reads a name field of the array only within the field.
std::string FieldText(const std::uint8_t* field, std::size_t size) {
  // strnlen keeps the read inside the field when a name fills the field without a NUL.
  const auto* text = reinterpret_cast<const char*>(field);
  return std::string(text, strnlen(text, size));
}

// Library failures exit with 1; usage errors in Run exit with 2.
int Fail(const char* what, std::uint32_t code) {
  std::fprintf(stderr, "vosk-rscc: %s failed, library code %u\n", what, code);
  return 1;
}

// Appends each descriptor the library enumerates to found and stops at the first call that does
// not return RSCC_OK. It returns the close call's code, and a failed discovery returns before any
// list exists to close; any nonzero code counts as a failure.
[[nodiscard]] std::uint32_t Discover(std::vector<Descriptor>& found) {
  rscc_list list = nullptr;
  if (std::uint32_t code = RSCC_discover_ex(0, &list)) return code;
  Descriptor desc;
  std::uint32_t room = RSCC_DESC_SIZE;
  while (RSCC_enum_next(list, desc.bytes, &room) == RSCC_OK) found.push_back(desc);
  return RSCC_close(list);
}

// Opens a link to the first descriptor of `system_id`.
[[nodiscard]] std::uint32_t Connect(std::uint64_t system_id, rscc_link& link) {
  std::vector<Descriptor> found;
  if (std::uint32_t code = Discover(found)) return code;
  for (const Descriptor& desc : found) {
    if (desc.system_id() == system_id) return RSCC_open_link(desc.bytes, nullptr, &link);
  }
  std::fprintf(stderr, "vosk-rscc: no array with system id 0x%016" PRIX64 " was discovered\n",
               system_id);
  return RSCC_E_INVALID;
}

int DiscoverCommand() {
  std::vector<Descriptor> found;
  if (std::uint32_t code = Discover(found)) return Fail("discovery", code);
  std::printf("%zu device(s) of the array\n", found.size());
  std::uint64_t last = 0;
  for (const Descriptor& desc : found) {
    std::printf("  system 0x%016" PRIX64 "  %s  bus %u target %u lun %u\n", desc.system_id(),
                desc.path().c_str(), desc.field(RSCC_DESC_BUS), desc.field(RSCC_DESC_TARGET),
                desc.field(RSCC_DESC_LUN));
    // Subsystem properties are fetched only when the id differs from the previous descriptor's, so
    // consecutive devices of one array print its name once. A failed link open stops the listing
    // with exit 1, after whatever was already printed.
    if (desc.system_id() == last) continue;
    last = desc.system_id();
    std::uint8_t prop[RSCC_SUBSYSTEM_PROP_SIZE];
    rscc_link link = nullptr;
    if (std::uint32_t code = RSCC_open_link(desc.bytes, prop, &link))
      return Fail("open link", code);
    // The flags are read little-endian, and the replication bit adds the VReplica note.
    std::printf("    name \"%s\", flags 0x%08X%s\n",
                FieldText(prop + RSCC_SUBSYSTEM_PROP_NAME, RSCC_SUBSYSTEM_PROP_NAME_SIZE).c_str(),
                vosk::ReadLe32(prop + RSCC_SUBSYSTEM_PROP_FLAGS),
                (vosk::ReadLe32(prop + RSCC_SUBSYSTEM_PROP_FLAGS) & RSCC_FLAG_REPLICATION)
                    ? " (VReplica)"
                    : "");
    (void)RSCC_close(link);
  }
  return 0;
}

int LunCommand(rscc_link link, std::uint32_t lun) {
  // The property block is zeroed and its fields are read little-endian; each failing call below
  // ends the command under its own label.
  std::uint8_t prop[RSCC_LUN_PROP_SIZE] = {};
  std::uint32_t room = sizeof prop;
  if (std::uint32_t code = RSCC_get_prop(link, RSCC_PROP_LUN, lun, prop, &room)) {
    return Fail("LUN property", code);
  }
  std::uint64_t wwn, space = 0;
  wwn = vosk::ReadLe64(prop + RSCC_LUN_PROP_WWN);
  std::uint32_t available = 0;
  std::printf("LUN %u: vd %u \"%s\", volume group %u, type %u, %u MiB, wwn 0x%016" PRIX64 "\n", lun,
              vosk::ReadLe32(prop + RSCC_LUN_PROP_VD_ID),
              FieldText(prop + RSCC_LUN_PROP_VD_NAME, RSCC_LUN_PROP_VD_NAME_SIZE).c_str(),
              vosk::ReadLe32(prop + RSCC_LUN_PROP_VOLUME_GROUP),
              vosk::ReadLe32(prop + RSCC_LUN_PROP_TYPE),
              vosk::ReadLe32(prop + RSCC_LUN_PROP_SIZE_MIB), wwn);
  if (std::uint32_t code = RSCC_get_snap_space(link, lun, &space))
    return Fail("snapshot space", code);
  if (std::uint32_t code = RSCC_get_avail_snaps(link, lun, &available)) {
    return Fail("available snapshots", code);
  }
  std::printf("  snapshot space %" PRIu64 " bytes, %u more snapshot(s)\n", space, available);
  return 0;
}

int SnapshotCommand(rscc_link link, std::uint32_t lun, const char* name) {
  std::uint32_t tag = 0, task = 0, snapshot_lun = 0;
  if (std::uint32_t code = RSCC_take_snapshot(link, lun, name, &tag, &task)) {
    return Fail("take snapshot", code);
  }
  std::printf("snapshot taken: tag 0x%08X, task %u\n", tag, task);
  // Polls every 100 ms, and polls counts the checks. A task already done at the first check
  // reports 1 poll; if the 600th check still finds it running, the command gives up after 599
  // sleeps, about 60 seconds.
  int polls = 1;
  for (; RSCC_task_done(link, task) == RSCC_TASK_RUNNING; ++polls) {
    if (polls == 600) {
      std::fprintf(stderr, "vosk-rscc: the snapshot task did not finish within 60 seconds\n");
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::printf("task finished after %d poll(s)\n", polls);
  // The finished snapshot is exported as a LUN of its own, and that LUN is then attached to the
  // host; attach runs only after export succeeds.
  if (std::uint32_t code = RSCC_export_snapshot(link, lun, tag, &snapshot_lun)) {
    return Fail("export", code);
  }
  if (std::uint32_t code = RSCC_attach_address(link, snapshot_lun)) return Fail("attach", code);
  std::printf("exported as LUN %u and attached to the host\n", snapshot_lun);
  return 0;
}

int Run(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (vosk::commandline::IsHelpWord(command)) return vosk::commandline::ShowHelp(kUsage);
  if (command == "discover" && argc == 2) return DiscoverCommand();
  // wanted is the argument count the command needs, program name included, so "lun 0x10 2" makes
  // argc 4. snapshot also accepts 5 with a name, and delete needs 5 for the tag; discover with
  // extra arguments lands here with wanted 0 and is refused.
  const int wanted = command == "lun" ? 4 : command == "snapshot" ? 4 : command == "delete" ? 5 : 0;
  const bool optional_name = command == "snapshot" && argc == 5;
  std::uint64_t numbers[3] = {};
  if (wanted == 0 || (argc != wanted && !optional_name))
    return vosk::commandline::RefuseUse(kUsage);
  // Parses argv[2] through argv[wanted-1] into numbers, so a snapshot name at argv[4] is never
  // parsed: "delete 0x10 3 0xABCD" gives {0x10, 3, 0xABCD}.
  for (int i = 2; i < wanted; ++i) {
    // The system id is 64 bits wide, a LUN and a tag 32.
    const auto number = vosk::commandline::TryParseNumber(argv[i], i > 2 ? 0xFFFFFFFF : ~0ull);
    if (!number) {
      std::fprintf(stderr, "vosk-rscc: '%s' is not a number in range\n%s", argv[i], kUsage);
      return 2;
    }
    numbers[i - 2] = *number;
  }
  // A name longer than RSCC_MAX_SNAPSHOT_NAME is refused before any link is opened.
  if (optional_name && std::strlen(argv[4]) > RSCC_MAX_SNAPSHOT_NAME) {
    std::fprintf(stderr, "vosk-rscc: a snapshot name has at most %zu characters\n%s",
                 RSCC_MAX_SNAPSHOT_NAME, kUsage);
    return 2;
  }
  rscc_link link = nullptr;
  // From here on, the link is closed on every path, whatever the command's result.
  if (std::uint32_t code = Connect(numbers[0], link)) return Fail("connect", code);
  const auto lun = static_cast<std::uint32_t>(numbers[1]);
  int result = 0;
  if (command == "lun") {
    result = LunCommand(link, lun);
  } else if (command == "snapshot") {
    // Without a name, nullptr is passed on to the library.
    result = SnapshotCommand(link, lun, optional_name ? argv[4] : nullptr);
  } else if (std::uint32_t code =
                 RSCC_delete_snapshot(link, lun, static_cast<std::uint32_t>(numbers[2]))) {
    result = Fail("delete", code);
  } else {
    std::printf("snapshot deleted\n");
  }
  (void)RSCC_close(link);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // The SCSI host is chosen before any library call, and a failure there exits 1.
    vosk::emulator::UseConfiguredScsiHost();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vosk-rscc: %s\n", error.what());
    return 1;
  }
  return Run(argc, argv);
}
