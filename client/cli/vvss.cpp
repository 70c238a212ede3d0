// vvss: the client's requestor engine from the command line, for operators
// who script (a backup job, a scheduled task) and for tests that need no
// dialog. Exit codes: 0 done, 1 the operation failed, 2 bad use.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/utf16.h"
#include "client/cli/commands.h"
#include "client/cli/failure_line.h"
#include "client/cli/host_startup.h"
#include "client/cli/terminal_front.h"
#include "client/engine/hresult_error.h"
#include "client/engine/trace.h"
#include "commandline/subcommands.h"
#include "commandline/usage_error.h"
#include "vosk_platform.h"

namespace vosk::cli {
namespace {

// Printed for a bare or help invocation, and after an unknown command name.
constexpr const char* kUsage =
    "usage: vvss [--trace] COMMAND [ARGUMENTS]\n"
    "\n"
    "Shadow copies of this machine's volumes through VSS.\n"
    "\n"
    "commands:\n"
    "  volumes     the fixed volumes: drive root, unique name, display name\n"
    "  list        the shadow copies, one a line\n"
    "  create      a shadow copy set of volumes\n"
    "  delete      shadow copies by id\n"
    "  expose      a shadow copy at a free drive letter or under an empty folder\n"
    "  providers   the providers: the system's and the registered ones\n"
    "  writers     the writers and their components\n"
    "  schedule    the client's schedules: list, set, off\n"
    "\n"
    "A volume is a drive letter (D: or D:\\), a mount folder or a unique volume\n"
    "name. Shadow copies print as tab-separated fields: id, set, volume, exposed\n"
    "name (- when none), local creation time, provider, provider type.\n"
    "--trace writes the engine's trace to standard error as well.\n"
    "'vvss COMMAND --help' describes a command. Exit status: 0 done, 1 the\n"
    "operation failed (the reason on standard error), 2 bad use.\n";

// run receives the words after the command name, plus the terminal front, and its return value
// becomes the exit status.
struct Command {
  const char* name;
  int (*run)(const Words&, TerminalFront&);
  const char* usage;
};

// FindCommand looks names up in this table. usage is the text that --help prints and that bad use
// is reported with.
constexpr Command kCommands[] = {
    {"volumes", VolumesCommand,
     "usage: vvss volumes\n"
     "The fixed volumes, one a line: drive root, unique volume name, display name.\n"
     "A volume whose names cannot be looked up is named on standard error instead.\n"},
    {"list", ListCommand,
     "usage: vvss list [SET-ID] [--json]\n"
     "Every shadow copy, or those of one set: id, set, volume, exposed name,\n"
     "creation time, provider and its type (system, software or hardware). --json\n"
     "prints one JSON object a line (id, set, volume, volume_name, exposed_name,\n"
     "created in UTC, attributes, provider, provider_type, provider_id).\n"},
    {"create", CreateCommand,
     "usage: vvss create VOLUME... [--vreplica] [--context N] [--exclude SPEC]...\n"
     "                  [--include SPEC]... [--save-xml FILE] [--keep N]\n"
     "                  [--provider NAME|ID] [--busy-wait SECONDS]\n"
     "One shadow copy set of the volumes, persistent and with writers unless\n"
     "--context says otherwise (0, 0x9, 0x10 or 0x19); a backup with writers is\n"
     "completed afterwards. --vreplica makes it a VReplica task. SPEC names a\n"
     "writer (name, class id or instance id) or a component (WRITER:\\PATH\\NAME).\n"
     "--save-xml writes the backup components document. --keep N then deletes the\n"
     "oldest persistent shadow copies of each volume until N remain, and says which.\n"
     "VSS chooses each volume's provider (a hardware one, else the system's) unless\n"
     "--provider names one, by name or id as vvss providers shows them. While\n"
     "another creation is in progress, it waits and tries again for up to\n"
     "--busy-wait seconds in all (default 600; 0: fail at once). On a terminal it\n"
     "shows the step it waits for once that takes more than a second.\n"},
    {"delete", DeleteCommand,
     "usage: vvss delete ID...\n"
     "Deletes the shadow copies; each one deleted is printed.\n"},
    {"expose", ExposeCommand,
     "usage: vvss expose ID FOLDER|X:\n"
     "Exposes the shadow copy, read-only, at a free drive letter or under an empty\n"
     "folder, and prints it.\n"},
    {"providers", ProvidersCommand,
     "usage: vvss providers\n"
     "The providers, the system's own first, one a line: id, name, version, type.\n"},
    {"schedule", ScheduleCommand,
     "usage: vvss schedule list [--json]\n"
     "       vvss schedule set VOLUME --daily HH:MM\n"
     "       vvss schedule set VOLUME --weekly DAYS HH:MM\n"
     "       vvss schedule off VOLUME\n"
     "The schedules VVSSClient keeps for the current user, read and written as its\n"
     "schedule dialog does; the client arms them when it next starts. list prints\n"
     "each fixed volume's: drive root, on, off or none, daily or weekly, the days, the\n"
     "time of day and when it is next due (--json: one JSON object a line). DAYS is\n"
     "a comma-separated list of sun, mon, tue, wed, thu, fri, sat; HH:MM is 00:00 to\n"
     "23:59, local time.\n"},
    {"writers", WritersCommand,
     "usage: vvss writers\n"
     "The writers, one a line (writer, name, class id, instance id), each followed\n"
     "by its components (component, full path, selectable or -, notify or -, the\n"
     "volumes its files are on).\n"},
};

void MirrorToStandardError(const wchar_t* text) {
  std::wstring line = text;
  // A trace text may or may not end with a newline; one is added only when it is missing, so each
  // trace text stays on its own line.
  if (line.empty() || line.back() != L'\n') line += L'\n';
  WriteText(stderr, line);
}

// The words without --trace, which may stand anywhere; whether it did.
bool TakeTraceOption(std::vector<std::string>& words) {
  const auto before = words.size();
  // Every occurrence is erased, so "--trace" given twice still counts once and never reaches a
  // command as an operand.
  std::erase(words, std::string("--trace"));
  return words.size() != before;
}

int Run(std::vector<std::string> words) {
  // The trace option is taken out first, so the help and command words are found wherever --trace
  // stood.
  if (TakeTraceOption(words)) {
    client::traceEnabled = true;
    client::ScopeTrace::SetMirror(MirrorToStandardError);
  }
  // An answer here ends the run before COM is touched, as does the unknown-command case below,
  // which exits with 2.
  if (const auto answer =
          commandline::AnswerWithoutCommand(words, kUsage, {"--help", "-h", "help"})) {
    return *answer;
  }
  const Command* command = commandline::FindCommand(kCommands, words[0]);
  if (command == nullptr) {
    // The unknown word is named, and the full usage follows so that the operator sees the valid
    // commands.
    std::fprintf(stderr, "vvss: unknown command %s\n%s", words[0].c_str(), kUsage);
    return 2;
  }
  const Words arguments(words.begin() + 1, words.end());
  // Only the long form: "-h" may be an operand.
  if (std::find(arguments.begin(), arguments.end(), "--help") != arguments.end()) {
    return commandline::ShowHelp(command->usage);
  }

  UseThisMachinesHost();
  // The run needs a multithreaded apartment; when COM cannot be entered, the run ends as a failed
  // operation before any command starts.
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
    std::fputs("vvss: COM cannot be initialised\n", stderr);
    return 1;
  }
  // As the dialog does: requests go to VSS with privacy, and VSS may
  // identify this process but not act as it.
  (void)CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT_PRIVACY,
                             RPC_C_IMP_LEVEL_IDENTIFY, nullptr, EOAC_NONE, nullptr);
  int status = 1;
  // The front lives through the whole command, so every failure and notice the engine reports
  // while the command runs reaches it.
  TerminalFront front;
  try {
    status = command->run(arguments, front);
  } catch (const commandline::UsageError& error) {
    // Bad use is reported with this command's own usage, and RefuseUse supplies the exit status.
    status = commandline::RefuseUse(std::string("vvss ") + command->name, error, command->usage);
  } catch (const client::HResultError& error) {
    // A failure the engine did not report itself (a GUID text) has no step.
    if (!front.HasFailure()) front.OnFailure({L"", error.hr(), L""});
    status = 1;
  }
  // Whether or not a box said why, the step that failed is named.
  if (status == 1) {
    // Covers a command that returned 1 as well as a caught HResultError; TakeFailure also clears
    // the kept failure.
    if (const auto failure = front.TakeFailure()) WriteErrorLine(FailureText(*failure));
  }
  CoUninitialize();
  return status;
}

}  // namespace
}  // namespace vosk::cli

int main(int argc, char** argv) {
  try {
    // argv[0] is left out, so Run's first word is the command or an option.
    return vosk::cli::Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vvss: %s\n", error.what());
    return 1;
  }
}
