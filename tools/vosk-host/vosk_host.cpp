// vosk-host: shows and changes the host the Win32 services see: its
// volumes (one on each disk), drive letters and folder mount points, drive
// types, the Windows version it reports and its environment; and the
// writers a backup finds on it; and the Application event log.
#include <cstdio>
#include <string>
#include <vector>

#include "base/utf16.h"
#include "commandline/numbers.h"
#include "commandline/subcommands.h"
#include "commandline/usage_error.h"
#include "emulator/host_disk_source.h"
#include "events_command.h"
#include "win32/host_admin.h"
#include "win32/host_view.h"
#include "writers_command.h"

namespace vosk::win32 {
namespace {

using commandline::UsageError;

// One subcommand: its name as typed, the range of argument counts that main accepts before calling
// Run, and the usage text shown for help and in the full usage. Run indexes args without checking,
// so these counts must cover every index its branch reads.
struct Command {
  const char* name;
  std::size_t min_arguments;
  std::size_t max_arguments;
  const char* usage;
};

// The table's order is the order of the full usage text. Each name needs a matching branch in Run;
// a name without one passes the checks in main, does nothing and exits 0.
const Command kCommands[] = {
    {"volumes", 0, 0,
     "volumes\n"
     "  Lists the volumes: unique name, disk number, drive type, mount points and the\n"
     "  directory on this machine that holds the volume's data."},
    {"mount", 2, 2,
     "mount VOLUME|DISK X:|FOLDER\n"
     "  Gives the volume (its \\\\?\\Volume{...}\\ name or its disk's number) a free drive\n"
     "  letter, or mounts it at an existing empty folder of a mounted volume (C:\\mnt\\snap)."},
    {"unmount", 1, 1, "unmount X:|FOLDER\n  Removes a drive letter or a folder mount point."},
    {"set-type", 2, 2,
     "set-type VOLUME|DISK|X: fixed|removable|cdrom|remote\n"
     "  Sets the drive type the volume reports (new volumes are fixed)."},
    {"set-version", 1, 1,
     "set-version MAJOR.MINOR[.BUILD]\n"
     "  Sets the Windows version the host reports (default 6.1.7601, Service Pack 1)."},
    {"path", 1, 1,
     "path WINDOWS-PATH\n"
     "  Shows where a Windows path (C:\\dir\\file, \\\\?\\Volume{...}\\dir) leads on this machine; "
     "the\n"
     "  last name need not exist."},
    {"env", 0, 1,
     "env NAME=VALUE | env\n"
     "  Sets a variable that environment expansion sees (an empty VALUE removes it), or\n"
     "  lists them. Defaults: SystemDrive=C:, SystemRoot=C:\\Windows."},
    {"writers", 0, 4, vosk_host::kWritersUsage},
    {"events", 0, 1, vosk_host::kEventsUsage},
};

// A volume named by its unique name, its disk's number, or (where a drive
// letter may be given) the letter it is mounted at.
std::wstring VolumeArgument(const HostView& host, const std::string& text, bool letter_allowed) {
  const std::wstring wide = FromUtf8(text);
  // A unique name must be one the host has, and the name returned is the host's own.
  if (wide.starts_with(L"\\\\?\\Volume{")) {
    if (host.FindVolume(wide) == nullptr) throw UsageError(text + " is not a volume of this host");
    return host.FindVolume(wide)->name;
  }
  // The letter form is tried only when allowed. With letter_allowed false, "D:" falls through to
  // the number parse and is refused as neither a name nor a disk number. Only the first character
  // picks the drive, so "D:" and "D:\x" name the same volume.
  if (letter_allowed && wide.size() >= 2 && wide[1] == L':') {
    const Volume* volume = host.VolumeAtDrive(wide[0]);
    if (volume == nullptr) throw UsageError(text + " is not a drive letter in use");
    return volume->name;
  }
  const auto number = commandline::TryParseNumber(text, ~0ull);
  if (!number) throw UsageError("'" + text + "' is not a volume name or a disk number");
  // Numbers above 0xFFFFFFFF are refused rather than narrowed; otherwise 4294967296 would become
  // disk 0.
  const Volume* volume =
      *number > 0xFFFFFFFF ? nullptr : host.FindVolumeOfDisk(static_cast<std::uint32_t>(*number));
  if (volume == nullptr) throw UsageError("the host has no disk " + text);
  return volume->name;
}

void ListVolumes() {
  const HostView host = HostView::Now();
  if (host.volumes().empty()) std::printf("the host sees no disks\n");
  for (const Volume& volume : host.volumes()) {
    std::string points;
    // Mount points are joined with single spaces, and a volume with none prints (not mounted).
    for (const std::wstring& point : host.MountPoints(volume)) {
      points += (points.empty() ? "" : " ") + ToUtf8(point);
    }
    std::printf("%s  disk %u  %s  %s\n    data: %s\n", ToUtf8(volume.name).c_str(),
                volume.disk.number, ToUtf8(DriveTypeName(volume.type)).c_str(),
                points.empty() ? "(not mounted)" : points.c_str(),
                volume.disk.data_directory.c_str());
  }
}

WindowsVersion ParseVersion(const std::string& text) {
  unsigned major = 0, minor = 0, build = 0;
  int used = 0;
  // %n records how many characters have been read, first after MINOR and again after BUILD when
  // there is one, while fields counts only the numbers. "6.1" gives 2 fields and used 3, and
  // "6.1.7601" gives 3 and 8. "6.1.x" and "6.1x" leave used at 3, short of their length, so both
  // are refused.
  const int fields =
      std::sscanf(text.c_str(), "%u.%u%n.%u%n", &major, &minor, &used, &build, &used);
  if (fields < 2 || static_cast<std::size_t>(used) != text.size()) {
    throw UsageError("'" + text + "' is not a version MAJOR.MINOR[.BUILD]");
  }
  return {major, minor, build, L""};
}

void Run(const Command& command, const std::vector<std::string>& args) {
  const std::string name = command.name;
  if (name == "volumes") {
    ListVolumes();
  } else if (name == "mount") {
    // The volume is taken only by unique name or disk number. The second argument goes to
    // MountVolume unchanged, as a letter or a folder.
    MountVolume(VolumeArgument(HostView::Now(), args[0], false), FromUtf8(args[1]));
  } else if (name == "unmount") {
    UnmountVolume(FromUtf8(args[0]));
  } else if (name == "set-type") {
    DriveType type;
    if (!DriveTypeFromName(FromUtf8(args[1]), type)) {
      throw UsageError("'" + args[1] + "' is not fixed, removable, cdrom or remote");
    }
    SetDriveType(VolumeArgument(HostView::Now(), args[0], true), type);
  } else if (name == "set-version") {
    SetWindowsVersion(ParseVersion(args[0]));
  } else if (name == "path") {
    WindowsPath path;
    Location location;
    const HostView host = HostView::Now();
    // Text that does not parse is the user's mistake and leaves through UsageError. A well-formed
    // path that the host cannot resolve is a failed operation and exits 1.
    if (const DWORD error = ParseWindowsPath(FromUtf8(args[0]), path); error != ERROR_SUCCESS) {
      throw UsageError("'" + args[0] + "' is not a full Windows path (error " +
                       std::to_string(error) + ")");
    }
    if (const DWORD error = host.Resolve(path, location); error != ERROR_SUCCESS) {
      throw std::runtime_error(args[0] + " leads nowhere (error " + std::to_string(error) + ")");
    }
    std::printf("%s\n", location.host_path.c_str());
  } else if (name == "env") {
    if (args.empty()) {
      for (const auto& [variable, value] : ReadHostState().environment) {
        std::printf("%s=%s\n", ToUtf8(variable).c_str(), ToUtf8(value).c_str());
      }
      return;
    }
    // Only the first '=' splits, so A=B=C sets A to B=C.
    const std::size_t equals = args[0].find('=');
    if (equals == std::string::npos) throw UsageError("env takes NAME=VALUE");
    SetEnvironmentVariable(FromUtf8(args[0].substr(0, equals)),
                           FromUtf8(args[0].substr(equals + 1)));
  } else if (name == "writers") {
    vosk_host::RunWritersCommand(args);
  } else if (name == "events") {
    vosk_host::RunEventsCommand(args);
  }
}

std::string Usage() {
  std::string usage =
      "usage: vosk-host COMMAND [ARGUMENTS]   (vosk-host COMMAND --help for more)\n"
      "The host state lives under $VOSK_ROOT (default ~/.local/state/vosk).\n\n";
  for (const Command& command : kCommands) usage += std::string(command.usage) + "\n\n";
  return usage;
}

}  // namespace
}  // namespace vosk::win32

int main(int argc, char** argv) {
  using namespace vosk::win32;
  namespace commandline = vosk::commandline;
  const std::vector<std::string> words(argv + 1, argv + argc);
  // words[0] is read only after AnswerWithoutCommand has given no answer.
  if (const auto answer = commandline::AnswerWithoutCommand(words, Usage())) return *answer;
  const Command* command = commandline::FindCommand(kCommands, words[0]);
  if (command == nullptr) {
    std::fprintf(stderr, "vosk-host: unknown command '%s'\n\n", words[0].c_str());
    return commandline::RefuseUse(Usage());
  }
  const std::vector<std::string> args(words.begin() + 1, words.end());
  const std::string usage = "usage: vosk-host " + std::string(command->usage) + "\n";
  // Help is checked before the argument count, so `mount --help` is answered even though mount
  // takes two arguments.
  if (commandline::AsksForHelp(args)) return commandline::ShowHelp(usage);
  if (args.size() < command->min_arguments || args.size() > command->max_arguments) {
    // The count reads "2" when the bounds meet and "0 to 4" when they differ, as for writers.
    const std::string count = command->min_arguments == command->max_arguments
                                  ? std::to_string(command->min_arguments)
                                  : std::to_string(command->min_arguments) + " to " +
                                        std::to_string(command->max_arguments);
    return commandline::RefuseUse(
        "vosk-host",
        commandline::UsageError(std::string(command->name) + " takes " + count + " argument(s)"),
        usage);
  }
  try {
    // This is inside the try, so a failure to set up the configured host disks is reported and
    // exits 1 like any other failed operation.
    vosk::emulator::UseConfiguredHostDisks();
    Run(*command, args);
    return 0;
  } catch (const commandline::UsageError& error) {
    return commandline::RefuseUse("vosk-host", error, "");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vosk-host: %s\n", error.what());
    return 1;
  }
}
