/*
 * Spawns the programs the benchmarks measure and builds the demo world they run in. Spawn hands a
 * null-terminated argv and this process's environment to posix_spawn. RunQuietly and MeasureRun
 * send the child's standard output to /dev/null and reap it, and MeasureRun also times it and
 * reads its peak resident size. DemoWorld sets its environment variables before its body runs the
 * world-making programs.
 */
#include "tools/bench/demo_world.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

// environ is handed to posix_spawn so each child inherits the variables DemoWorld has set.
extern char** environ;

namespace vosk::bench {
namespace {

// Qt wants a runtime directory of the user's own, as a session gives.
std::filesystem::path RuntimeDirectory(const std::filesystem::path& root) {
  const std::filesystem::path runtime = root / "runtime";
  std::filesystem::create_directories(runtime);
  // owner_all replaces the permissions rather than adding to them, leaving the directory to its
  // owner alone (mode 0700).
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  return runtime;
}

std::string SystemDrive(const std::filesystem::path& root) {
  const std::filesystem::path drive = root / "system-drive";
  std::filesystem::create_directories(drive);
  return drive.string();
}

}  // namespace

std::optional<pid_t> Spawn(const std::vector<std::string>& argv, const SpawnActions& actions) {
  std::vector<char*> pointers;
  for (const std::string& word : argv) pointers.push_back(const_cast<char*>(word.c_str()));
  pointers.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn does no PATH search, so argv[0] must be a path to the program.
  if (::posix_spawn(&pid, pointers[0], actions.get(), nullptr, pointers.data(), environ) != 0) {
    return std::nullopt;
  }
  return pid;
}

bool ExitedWithZero(pid_t pid) {
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool RunQuietly(const std::vector<std::string>& argv) {
  SpawnActions actions;
  ::posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const auto pid = Spawn(argv, actions);
  return pid && ExitedWithZero(*pid);
}

std::optional<Run> MeasureRun(const std::vector<std::string>& argv) {
  SpawnActions actions;
  ::posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const auto started = std::chrono::steady_clock::now();
  const auto pid = Spawn(argv, actions);
  if (!pid) return std::nullopt;
  int status = 0;
  struct rusage usage {};
  // wait4 both reaps the child and fills usage; on Linux ru_maxrss is in kilobytes.
  if (::wait4(*pid, &status, 0, &usage) != *pid) return std::nullopt;
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return Run{took.count(), usage.ru_maxrss};
}

std::optional<int> RunsArgument(int argc, char** argv, const char* usage) {
  // atoi yields 0 for text that is not a number, which the runs < 1 check then rejects, so "abc"
  // prints usage.
  const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
  if (argc > 2 || runs < 1) {
    std::fprintf(stderr, "%s\n", usage);
    return std::nullopt;
  }
  return runs;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  // For an even count this takes the upper middle value: {1, 2, 3, 4} gives 3.
  return values[values.size() / 2];
}

// Members are built in declaration order, so root_ exists before its path is read, and all three
// variables are set before the body spawns anything.
DemoWorld::DemoWorld()
    : system_drive_("SystemDrive", SystemDrive(root_.path())),
      runtime_directory_("XDG_RUNTIME_DIR", RuntimeDirectory(root_.path()).string()),
      programs_("VOSK_BIN", VOSK_BIN) {
  if (!RunQuietly({CLIENT_WORLD_MAKE})) {
    std::fprintf(stderr, "the demo world was not made (%s)\n", CLIENT_WORLD_MAKE);
  } else if (!RunQuietly({VVSS_PATH, "create", "D:"})) {
    std::fprintf(stderr, "the demo world's shadow copy of D: was not made\n");
  } else {
    made_ = true;
  }
}

}  // namespace vosk::bench
