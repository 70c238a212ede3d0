// vosk-array: sets up and inspects the emulated storage world under the
// state root: arrays, volume groups, LUNs, the host's adapters and disks,
// snapshots and where their data lives, the command log and injected faults.
#include <cinttypes>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/state_root.h"
#include "commandline/arguments.h"
#include "commandline/numbers.h"
#include "commandline/subcommands.h"
#include "commandline/usage_error.h"
#include "emulator/array_emulator.h"
#include "emulator/command_log.h"
#include "emulator/lun_data.h"
#include "emulator/lun_identity.h"
#include "emulator/world_setup.h"

namespace vosk::emulator {
namespace {

using commandline::Arguments;
using commandline::UsageError;

// One subcommand: name is matched against the first word of the command line, usage is printed for
// help and errors, and the two sets tell Arguments which words take a value and which stand alone.
struct Command {
  const char* name;
  const char* usage;
  std::set<std::string> options;  // take a value
  std::set<std::string> flags;    // take none
};

// Usage prints these in this order, so the list also sets the order of the help text.
const Command kCommands[] = {
    {"create-array",
     "create-array --system-id ID [--name NAME] [--replication] [--task-polls N] [--task-ms N]\n"
     "             [--replication-checks N] [--replication-ms N]\n"
     "  Adds an array. --replication sets flag 0x01000000 (VReplica). A task answers \"running\"\n"
     "  to --task-polls polls and for --task-ms milliseconds; a snapshot answers \"not ready\"\n"
     "  to --replication-checks replication checks, and is deleted --replication-ms\n"
     "  milliseconds (default 60000; 0: at once) after it was handed to replication.",
     {"--system-id", "--name", "--task-polls", "--task-ms", "--replication-checks",
      "--replication-ms"},
     {"--replication"}},
    {"set-timing",
     "set-timing --array ID [--task-polls N] [--task-ms N] [--replication-checks N]\n"
     "           [--replication-ms N]\n"
     "  Changes how long the array's tasks, replication checks and replications take from\n"
     "  now on.",
     {"--array", "--task-polls", "--task-ms", "--replication-checks", "--replication-ms"},
     {}},
    {"create-vg",
     "create-vg --array ID --vg ID --size-mib N\n  Adds a volume group.",
     {"--array", "--vg", "--size-mib"},
     {}},
    {"create-lun",
     "create-lun --array ID --vg ID [--lun ID] [--size-mib N] [--type N] [--vd-name NAME]\n"
     "           [--wwn N] [--snap-space BYTES] [--avail-snaps N]\n"
     "           [--adapter N] [--bus N] [--target N] [--host-lun N] [--hidden]\n"
     "  Adds a LUN and its data directory, and shows it to the host at adapter/bus/target\n"
     "  (default 0/0/0) on the lowest free host LUN, unless --hidden. --wwn gives its world\n"
     "  wide name, which no other LUN may have; by default it gets a new NAA 5 name.",
     {"--array", "--vg", "--lun", "--size-mib", "--type", "--vd-name", "--wwn", "--snap-space",
      "--avail-snaps", "--adapter", "--bus", "--target", "--host-lun"},
     {"--hidden"}},
    {"add-path",
     "add-path --array ID --lun ID --adapter N [--bus N] [--target N] [--host-lun N]\n"
     "  Shows a LUN to the host once more, over another adapter position.",
     {"--array", "--lun", "--adapter", "--bus", "--target", "--host-lun"},
     {}},
    {"add-adapter",
     "add-adapter --adapter N [--fail-inquiry]\n  Adds a host adapter.",
     {"--adapter"},
     {"--fail-inquiry"}},
    {"add-foreign-disk",
     "add-foreign-disk --adapter N [--bus N] [--target N] [--host-lun N] [--vendor TEXT]\n"
     "                 [--product TEXT]\n"
     "  Adds a disk of another make and its data directory: it answers the standard commands\n"
     "  and refuses the vendor commands. Vendor (up to 8) and product (up to 16) are printable\n"
     "  ASCII.",
     {"--adapter", "--bus", "--target", "--host-lun", "--vendor", "--product"},
     {}},
    {"list",
     "list\n"
     "  Shows the arrays, their LUNs and snapshots, the host's disks and the faults, with the\n"
     "  data directory of each LUN, snapshot and disk of another make (the files the disk\n"
     "  holds; a LUN that exports a snapshot shows the snapshot's).",
     {},
     {}},
    {"log",
     "log [--clear]\n  Shows the commands the arrays received, or clears the log.",
     {},
     {"--clear"}},
    {"fault",
     "fault add --kind KIND [--command OP[:SUB]] [--count N] [--skip N] [--status S]\n"
     "          [--sense HEX] [--length N] [--error N] [--ms N]\n"
     "fault list | fault clear\n"
     "  KIND: status (answer --status with --sense bytes), reply-length (cut or pad the reply\n"
     "  to --length bytes), unit-attention (3F/0E), not-ready (04/03), host-error (the host\n"
     "  refuses with --error), latency (answer after --ms). The fault applies to the commands\n"
     "  with opcode OP (and sub-command SUB), hex, after letting --skip of them through, for\n"
     "  --count of them (default: all). A unit attention or not-ready condition meets the\n"
     "  commands a device reports it to: INQUIRY passes it by, REQUEST SENSE returns it as\n"
     "  data, REPORT LUNS clears a unit attention and is answered while not ready.",
     {"--kind", "--command", "--count", "--skip", "--status", "--sense", "--length", "--error",
      "--ms"},
     {}},
};

// Precondition: the option was given; every caller tests Has first, since the value is
// dereferenced directly.
std::string Text(const Arguments& args, const std::string& name) { return *args.LastValue(name); }

// The text and its bound go to TryParseNumber, and a rejected text becomes a usage error quoting
// it, e.g. --bus needs a number from 0 to 255, not 'x'.
std::uint64_t Number(const Arguments& args, const std::string& name, std::uint64_t max) {
  const std::string text = Text(args, name);
  const auto value = commandline::TryParseNumber(text, max);
  if (!value) {
    throw UsageError(name + " needs a number from 0 to " + std::to_string(max) + ", not '" + text +
                     "'");
  }
  return *value;
}

// An absent option is a usage error such as missing --array; a present one goes through Number and
// its bound.
std::uint64_t Required(const Arguments& args, const std::string& name, std::uint64_t max) {
  if (!args.Has(name)) throw UsageError("missing " + name);
  return Number(args, name, max);
}

// Number has already held the value to max, so each caller passes a max that fits T, such as 255
// for std::uint8_t, and the cast keeps the value.
template <typename T>
std::optional<T> Optional(const Arguments& args, const std::string& name, std::uint64_t max) {
  if (!args.Has(name)) return std::nullopt;
  return static_cast<T>(Number(args, name, max));
}

// The largest value of a 32-bit and of a 64-bit field, used as bounds for options stored in them.
constexpr std::uint64_t kU32 = 0xFFFFFFFF;
constexpr std::uint64_t kU64 = ~0ull;

// Reads a host position from the shared --adapter, --bus, --target and --host-lun options; the
// first three default to 0, and adapters are held to 0 through 31.
HostPosition Position(const Arguments& args) {
  HostPosition position;
  position.adapter =
      static_cast<std::uint32_t>(Optional<std::uint32_t>(args, "--adapter", 31).value_or(0));
  position.bus = Optional<std::uint8_t>(args, "--bus", 255).value_or(0);
  position.target = Optional<std::uint8_t>(args, "--target", 255).value_or(0);
  // The host LUN stays empty when not given, and a given one is bounded at 254, not 255.
  position.lun = Optional<std::uint8_t>(args, "--host-lun", 254);
  return position;
}

// Runs a state edit through CurrentArrayEmulator().Transact; the callback returns true after every
// edit that finishes, and an edit that throws never reaches that return.
void Change(const std::function<void(EmulatorState&)>& change) {
  CurrentArrayEmulator().Transact([&](EmulatorState& state) {
    change(state);
    return true;
  });
}

// Same spellings as the --kind table in AddFault and the names in the state file, so a listed kind
// can be typed back as an option.
const char* FaultKindName(Fault::Kind kind) {
  switch (kind) {
    case Fault::Kind::kStatus:
      return "status";
    case Fault::Kind::kReplyLength:
      return "reply-length";
    case Fault::Kind::kUnitAttention:
      return "unit-attention";
    case Fault::Kind::kNotReady:
      return "not-ready";
    case Fault::Kind::kHostError:
      return "host-error";
    case Fault::Kind::kLatency:
      return "latency";
  }
  return "?";
}

// Prints one line such as: fault 3: status on 9A:0B status 02 sense <hex>, skip 0, every time.
// Only the fields the fault's kind uses are shown.
void PrintFault(const Fault& fault) {
  std::printf("  fault %u: %s", fault.id, FaultKindName(fault.kind));
  if (fault.opcode) std::printf(" on %02X", *fault.opcode);
  if (fault.sub) std::printf(":%02X", *fault.sub);
  if (!fault.opcode) std::printf(" on any command");
  if (fault.kind == Fault::Kind::kStatus) {
    std::printf(" status %02X sense %s", fault.status, ToHex(fault.sense).c_str());
  }
  if (fault.kind == Fault::Kind::kReplyLength) std::printf(" length %u", fault.length);
  if (fault.kind == Fault::Kind::kHostError) std::printf(" error %u", fault.host_error);
  if (fault.kind == Fault::Kind::kLatency) std::printf(" %u ms", fault.latency_ms);
  std::printf(", skip %u, ", fault.skip);
  // A negative remaining count is how AddFault stores a fault given no --count.
  if (fault.remaining < 0) {
    std::printf("every time\n");
  } else {
    std::printf("%d more time(s)\n", fault.remaining);
  }
}

// Prints from a Snapshot copy of the state, so nothing here changes it; host disks are listed
// under the adapter whose number they carry.
void List() {
  const EmulatorState state = CurrentArrayEmulator().Snapshot();
  const std::filesystem::path root = StateRoot();
  if (state.arrays.empty()) std::printf("no arrays\n");
  for (const Array& array : state.arrays) {
    std::printf("array 0x%016" PRIX64
                " \"%s\" flags 0x%08X%s (task polls %u, task ms %u, "
                "replication checks %u, replication ms %u)\n",
                array.system_id, array.name.c_str(), array.flags,
                (array.flags & RSCC_FLAG_REPLICATION) ? " VReplica" : "", array.timing.task_polls,
                array.timing.task_ms, array.timing.replication_checks, array.timing.replication_ms);
    for (const VolumeGroup& group : array.volume_groups) {
      std::printf("  volume group %u: %u MiB\n", group.id, group.size_mib);
    }
    for (const Lun& lun : array.luns) {
      std::printf("  LUN %u: vd %u \"%s\", vg %u, type %u, %u MiB, wwn 0x%016" PRIX64
                  ", snapshot space %" PRIu64 " bytes, %u more snapshots",
                  lun.id, lun.vd_id, lun.vd_name.c_str(), lun.volume_group, lun.type, lun.size_mib,
                  lun.wwn, lun.snap_space, lun.avail_snaps);
      // A LUN that presents a snapshot names the snapshot's tag and its source LUN.
      if (lun.snapshot_of)
        std::printf(", presents snapshot %u of LUN %u", lun.snapshot_tag, *lun.snapshot_of);
      std::printf(", data %s\n", PresentedDataDirectory(root, array.system_id, lun).c_str());
    }
    for (const Snapshot& snapshot : array.snapshots) {
      std::printf("  snapshot %u of LUN %u \"%s\": task %u", snapshot.tag, snapshot.source_lun,
                  snapshot.name.c_str(), snapshot.task);
      if (snapshot.exported_lun) std::printf(", exported as LUN %u", *snapshot.exported_lun);
      std::printf("%s", snapshot.attached ? ", attached" : "");
      if (snapshot.replicated_at_ms) {
        std::printf(", replicating until %" PRId64 " ms", *snapshot.replicated_at_ms);
      }
      std::printf(
          ", data %s\n",
          SnapshotDataDirectory(root, array.system_id, snapshot.source_lun, snapshot.tag).c_str());
    }
  }
  std::printf("host\n");
  for (const Adapter& adapter : state.adapters) {
    std::printf("  adapter %u%s\n", adapter.number, adapter.fail_inquiry ? " (inquiry fails)" : "");
    // Every path is scanned for each adapter and kept when its adapter number matches.
    for (const HostPath& path : state.paths) {
      if (path.adapter != adapter.number) continue;
      // The doubled backslashes print the Windows device name form \\.\physicaldriveN.
      std::printf("    bus %u target %u lun %u: \\\\.\\physicaldrive%u, ", path.bus, path.target,
                  path.lun, path.disk_number);
      if (path.foreign) {
        std::printf("%s %s (not the array's), data %s\n", path.vendor.c_str(), path.product.c_str(),
                    ForeignDiskDataDirectory(root, path.disk_number).c_str());
      } else {
        std::printf("array 0x%016" PRIX64 " LUN %u\n", path.system_id, path.lun_id);
      }
    }
  }
  if (!state.faults.empty()) std::printf("faults\n");
  for (const Fault& fault : state.faults) PrintFault(fault);
}

// Builds a Fault from the options, refuses the combinations the usage rules out, then appends it
// in one transaction.
void AddFault(const Arguments& args) {
  static const std::map<std::string, Fault::Kind> kinds = {
      {"status", Fault::Kind::kStatus},
      {"reply-length", Fault::Kind::kReplyLength},
      {"unit-attention", Fault::Kind::kUnitAttention},
      {"not-ready", Fault::Kind::kNotReady},
      {"host-error", Fault::Kind::kHostError},
      {"latency", Fault::Kind::kLatency}};
  // Checked before the kind is looked up, so the at() below always finds it.
  if (!args.Has("--kind") || !kinds.count(Text(args, "--kind"))) {
    throw UsageError(
        "--kind must be one of status, reply-length, unit-attention, not-ready, "
        "host-error, latency");
  }
  Fault fault;
  fault.kind = kinds.at(Text(args, "--kind"));
  // OP or OP:SUB, each exactly one hex byte: 9A:0B gives opcode 0x9A and sub 0x0B, while 9A alone
  // sets no sub.
  if (args.Has("--command")) {
    const std::string text = Text(args, "--command");
    const auto colon = text.find(':');
    const auto opcode = FromHex(text.substr(0, colon));
    const auto sub = colon == std::string::npos ? std::optional<std::vector<std::uint8_t>>{}
                                                : FromHex(text.substr(colon + 1));
    if (!opcode || opcode->size() != 1 ||
        (colon != std::string::npos && (!sub || sub->size() != 1))) {
      throw UsageError("--command takes OP or OP:SUB in two hex digits each, e.g. 9A:0B");
    }
    fault.opcode = (*opcode)[0];
    if (sub) fault.sub = (*sub)[0];
  }
  // No --count gives -1, which PrintFault shows as every time; --count is capped at 0x7FFFFFFF so
  // it fits the signed 32-bit field.
  fault.remaining =
      args.Has("--count") ? static_cast<std::int32_t>(Number(args, "--count", 0x7FFFFFFF)) : -1;
  fault.skip = Optional<std::uint32_t>(args, "--skip", kU32).value_or(0);
  // These defaults are stored whatever the kind, even for fields the kind does not use.
  fault.status = Optional<std::uint8_t>(args, "--status", 255).value_or(2);
  if (args.Has("--sense")) {
    auto sense = FromHex(Text(args, "--sense"));
    if (!sense || sense->size() > 32) throw UsageError("--sense takes up to 32 bytes in hex");
    fault.sense = *sense;
  }
  fault.length = Optional<std::uint32_t>(args, "--length", kU32).value_or(0);
  fault.host_error = Optional<std::uint32_t>(args, "--error", kU32).value_or(1117);
  fault.latency_ms = Optional<std::uint32_t>(args, "--ms", kU32).value_or(0);
  // reply-length and latency take no default for their one value, so it must be given.
  if (fault.kind == Fault::Kind::kReplyLength && !args.Has("--length"))
    throw UsageError("reply-length needs --length");
  if (fault.kind == Fault::Kind::kLatency && !args.Has("--ms"))
    throw UsageError("latency needs --ms");
  // These two checks follow the usage text: a device answers INQUIRY with a unit attention pending
  // or while not ready, and answers REPORT LUNS while not ready, so such a fault is refused before
  // it is stored.
  if (fault.opcode == scsi::kOpcodeInquiry &&
      (fault.kind == Fault::Kind::kUnitAttention || fault.kind == Fault::Kind::kNotReady)) {
    throw UsageError(
        "a device answers INQUIRY with a unit attention pending and while it is not ready; "
        "name the command that is to meet it, or none");
  }
  if (fault.opcode == scsi::kOpcodeReportLuns && fault.kind == Fault::Kind::kNotReady) {
    throw UsageError("a device answers REPORT LUNS while it is not ready");
  }
  // The id comes from the stored counter inside the transaction, so it continues from faults added
  // by earlier runs; the message prints once the fault is in the state.
  Change([&](EmulatorState& state) {
    fault.id = state.next_fault_id++;
    state.faults.push_back(fault);
    std::printf("fault %u added\n", fault.id);
  });
}

// One formatted line per logged command, in the order CommandLog returns them.
void PrintLog() {
  for (const LoggedCommand& command : CurrentArrayEmulator().CommandLog()) {
    std::printf("%s", FormatLogLine(command).c_str());
  }
}

// Dispatches on the command name. fault reads its first operand as the action and returns early;
// every other command ends by refusing any operand.
int Run(const Command& command, const Arguments& args) {
  const std::string name = command.name;
  if (name == "create-array") {
    ArrayDefinition definition;
    definition.system_id = Required(args, "--system-id", kU64);
    definition.name = args.Has("--name") ? Text(args, "--name") : "Vosk";
    definition.replication = args.Has("--replication");
    definition.timing.task_polls = Optional<std::uint32_t>(args, "--task-polls", kU32).value_or(0);
    definition.timing.task_ms = Optional<std::uint32_t>(args, "--task-ms", kU32).value_or(0);
    definition.timing.replication_checks =
        Optional<std::uint32_t>(args, "--replication-checks", kU32).value_or(0);
    // Without --replication-ms the definition's own default stays, as the usage describes; the
    // other timing values default to 0.
    definition.timing.replication_ms = Optional<std::uint32_t>(args, "--replication-ms", kU32)
                                           .value_or(definition.timing.replication_ms);
    Change([&](EmulatorState& state) { AddArray(state, definition); });
  } else if (name == "set-timing") {
    const std::uint64_t system_id = Required(args, "--array", kU64);
    Change([&](EmulatorState& state) {
      Array* array = state.FindArray(system_id);
      // Thrown inside the transaction; main reports it as a plain error with exit status 1, not as
      // a usage error.
      if (array == nullptr) throw std::invalid_argument("no array has that system id");
      Timing& timing = array->timing;
      timing.task_polls =
          Optional<std::uint32_t>(args, "--task-polls", kU32).value_or(timing.task_polls);
      timing.task_ms = Optional<std::uint32_t>(args, "--task-ms", kU32).value_or(timing.task_ms);
      timing.replication_checks = Optional<std::uint32_t>(args, "--replication-checks", kU32)
                                      .value_or(timing.replication_checks);
      timing.replication_ms =
          Optional<std::uint32_t>(args, "--replication-ms", kU32).value_or(timing.replication_ms);
    });
  } else if (name == "create-vg") {
    const auto system_id = Required(args, "--array", kU64);
    const auto id = static_cast<std::uint32_t>(Required(args, "--vg", kU32));
    const auto size = static_cast<std::uint32_t>(Required(args, "--size-mib", kU32));
    Change([&](EmulatorState& state) { AddVolumeGroup(state, system_id, id, size); });
  } else if (name == "create-lun") {
    // Where an option is absent, value_or keeps LunDefinition's own default; --lun and --wwn stay
    // empty when not given.
    LunDefinition definition;
    definition.system_id = Required(args, "--array", kU64);
    definition.volume_group = static_cast<std::uint32_t>(Required(args, "--vg", kU32));
    definition.id = Optional<std::uint32_t>(args, "--lun", kU32);
    definition.size_mib =
        Optional<std::uint32_t>(args, "--size-mib", kU32).value_or(definition.size_mib);
    definition.type = Optional<std::uint32_t>(args, "--type", kU32).value_or(definition.type);
    if (args.Has("--vd-name")) definition.vd_name = Text(args, "--vd-name");
    definition.wwn = Optional<std::uint64_t>(args, "--wwn", kU64);
    definition.snap_space = Optional<std::uint64_t>(args, "--snap-space", kU64).value_or(0);
    definition.avail_snaps =
        Optional<std::uint32_t>(args, "--avail-snaps", kU32).value_or(definition.avail_snaps);
    // --hidden leaves the position unset, so no host position is passed to AddLun.
    if (!args.Has("--hidden")) definition.position = Position(args);
    Change([&](EmulatorState& state) {
      // The world wide name is checked against the state inside the transaction, so it sees every
      // LUN already stored; WwnOwner gives the owner's description for the message.
      if (definition.wwn) {
        if (const auto owner = WwnOwner(state, *definition.wwn)) {
          throw UsageError("--wwn: the world wide name is " + *owner + "'s already");
        }
      }
      std::printf("LUN %u created\n", AddLun(state, definition));
    });
  } else if (name == "add-path") {
    const auto system_id = Required(args, "--array", kU64);
    const auto lun = static_cast<std::uint32_t>(Required(args, "--lun", kU32));
    // Called only to require --adapter and check its range before the transaction; Position reads
    // it again inside.
    Required(args, "--adapter", 31);
    Change([&](EmulatorState& state) { AddLunPath(state, system_id, lun, Position(args)); });
  } else if (name == "add-adapter") {
    const auto number = static_cast<std::uint32_t>(Required(args, "--adapter", 31));
    Change([&](EmulatorState& state) { AddAdapter(state, number, args.Has("--fail-inquiry")); });
  } else if (name == "add-foreign-disk") {
    Required(args, "--adapter", 31);
    const std::string vendor = args.Has("--vendor") ? Text(args, "--vendor") : "ATA";
    const std::string product = args.Has("--product") ? Text(args, "--product") : "LOCAL DISK";
    // CheckInquiryText reports bad text with invalid_argument; rethrowing it as UsageError makes
    // main show the usage with it.
    try {
      CheckInquiryText(vendor, scsi::kInquiryVendorSize, "--vendor");
      CheckInquiryText(product, scsi::kInquiryProductSize, "--product");
    } catch (const std::invalid_argument& error) {
      throw UsageError(error.what());
    }
    Change([&](EmulatorState& state) { AddForeignDisk(state, Position(args), vendor, product); });
  } else if (name == "list") {
    List();
  } else if (name == "log") {
    if (args.Has("--clear")) {
      CurrentArrayEmulator().ClearCommandLog();
    } else {
      PrintLog();
    }
  } else if (name == "fault") {
    // The action is the first operand; without one the action is empty and falls to the usage
    // error below.
    const std::string action = args.operands().empty() ? "" : args.operands()[0];
    if (action == "add") {
      AddFault(args);
    } else if (action == "list") {
      for (const Fault& fault : CurrentArrayEmulator().Snapshot().faults) PrintFault(fault);
    } else if (action == "clear") {
      Change([](EmulatorState& state) { state.faults.clear(); });
    } else {
      throw UsageError("fault takes add, list or clear");
    }
    return 0;
  }
  if (!args.operands().empty())
    throw UsageError("unexpected argument '" + args.operands()[0] + "'");
  return 0;
}

// Every command's usage in table order, followed by the number syntax.
std::string Usage() {
  std::string usage =
      "usage: vosk-array COMMAND [OPTIONS]   (vosk-array COMMAND --help for more)\n"
      "The state lives under $VOSK_ROOT (default ~/.local/state/vosk).\n\n";
  for (const Command& command : kCommands) usage += std::string(command.usage) + "\n\n";
  return usage + "IDs and numbers are decimal or 0x-prefixed hexadecimal.\n";
}

}  // namespace
}  // namespace vosk::emulator

int main(int argc, char** argv) {
  using namespace vosk::emulator;
  namespace commandline = vosk::commandline;
  // Drops the program name, so words[0] is the command.
  const std::vector<std::string> words(argv + 1, argv + argc);
  // When this gives an answer the program exits with it; otherwise words[0] is looked up as the
  // command name.
  if (const auto answer = commandline::AnswerWithoutCommand(words, Usage())) return *answer;
  const Command* command = commandline::FindCommand(kCommands, words[0]);
  if (command == nullptr) {
    std::fprintf(stderr, "vosk-array: unknown command '%s'\n\n", words[0].c_str());
    return commandline::RefuseUse(Usage());
  }
  const std::vector<std::string> arguments(words.begin() + 1, words.end());
  const std::string usage = "usage: vosk-array " + std::string(command->usage) + "\n";
  // Help is checked on the raw words, before Arguments parses them, so --help is answered even
  // alongside options that would not parse.
  if (commandline::AsksForHelp(arguments)) return commandline::ShowHelp(usage);
  try {
    // Arguments is built with this command's flags and options; a usage error is answered with the
    // command's usage, and any other exception is printed after the command's name with exit
    // status 1.
    return Run(*command, Arguments(arguments, command->flags, command->options));
  } catch (const UsageError& error) {
    return commandline::RefuseUse(std::string("vosk-array ") + command->name, error, usage);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vosk-array %s: %s\n", command->name, error.what());
    return 1;
  }
}
