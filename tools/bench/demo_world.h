// The demo's world for the benchmarks that run the programs as an operator
// does, each in a process of its own: a fresh state root holding what
// scripts/client-world/make builds (an array with two LUNs whose tasks run
// for two polls, a local disk, VoskVss registered, C:, D: and E:, a writer)
// and one real shadow copy of D:, made by `vvss create D:`. While it lives,
// the environment the programs are started with names it. Not thread-safe:
// make it on the main thread.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testing/scoped_environment_variable.h"
#include "testing/scoped_state_root.h"

namespace vosk::bench {

// What a child's descriptors become before it runs its program.
class SpawnActions {
 public:
  SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;

  posix_spawn_file_actions_t* get() { return &actions_; }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// Starts `argv` in a new process (the C library's fork and exec); the
// child's id, or nothing.
std::optional<pid_t> Spawn(const std::vector<std::string>& argv, const SpawnActions& actions);

bool ExitedWithZero(pid_t pid);

// Runs `argv` to its end, its output thrown away; true when it exits 0.
bool RunQuietly(const std::vector<std::string>& argv);

// One run of a program to its end, output thrown away: the wall time from
// just before its start, and the most memory it held resident.
struct Run {
  double milliseconds = 0;
  long peak_resident_kb = 0;
};
std::optional<Run> MeasureRun(const std::vector<std::string>& argv);

// RUNS, a benchmark's one optional argument (default 3); nothing, once
// `usage` is printed, for bad use.
std::optional<int> RunsArgument(int argc, char** argv, const char* usage);

double Median(std::vector<double> values);

class DemoWorld {
 public:
  DemoWorld();
  DemoWorld(const DemoWorld&) = delete;
  DemoWorld& operator=(const DemoWorld&) = delete;

  // Whether the world was made; the reason went to standard error if not.
  bool made() const { return made_; }

 private:
  ScopedStateRoot root_;
  ScopedEnvironmentVariable system_drive_;
  ScopedEnvironmentVariable runtime_directory_;
  ScopedEnvironmentVariable programs_;
  bool made_ = false;
};

}  // namespace vosk::bench
