// startup_bench [RUNS]: VVSSClient's start-up on Qt's offscreen platform,
// from a new process to the main dialog filled (the fixed volumes listed
// and the first volume's shadow copies shown), with the process's resident
// memory at that moment. Each world is the demo's (scripts/client-world/make)
// in a fresh state root, with one real shadow copy of D: made by
// `vvss create D:`, and copies of that record in the catalogue: none, 1,000
// or 10,000 of C:, the volume the dialog selects at start, and 10,000 of D:,
// which the dialog reads but does not show, to tell the catalogue's memory
// from the rows'. Each start is a new process (startup_probe), timed from
// just before it is spawned, so that loading and Qt's start-up count; RUNS
// starts a world (default 3).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/unique_fd.h"
#include "base/utf16.h"
#include "emulator/host_disk_source.h"
#include "testing/scoped_environment_variable.h"
#include "tools/bench/catalogue_copies.h"
#include "tools/bench/demo_world.h"
#include "win32/host_view.h"

namespace vosk {
namespace {

// The descriptor the probe reports on.
constexpr int kReportFd = 3;
// C:, D: and E:.
constexpr int kVolumes = 3;

struct World {
  const char* name;
  int copiesOfC;  // shown: C: is the volume the dialog selects at start
  int copiesOfD;  // read by the dialog's listing, not shown
};

struct Start {
  double ms = 0;
  long rssKb = 0;
  long heapKb = 0;
  int volumes = 0;
  int rows = 0;
};

// The medians of a world's starts, in kB.
struct Memory {
  double rssKb = 0;
  double heapKb = 0;
};

// The world's copies of the demo world's one real shadow copy.
bool CopyShadowCopies(const World& world) {
  if (world.copiesOfD > 0) bench::CopyInCatalogue(world.copiesOfD);
  if (world.copiesOfC > 0) {
    const win32::HostView host = win32::HostView::Now();
    const win32::Volume* c = host.VolumeAtDrive(L'C');
    if (c == nullptr) return false;
    // As a listing sees a shadow copy of C:: by its volume's name.
    const std::string volume = ToUtf8(c->name);
    bench::CopyInCatalogue(world.copiesOfC,
                           [&](vss::ShadowCopy& copy) { copy.original_volume = volume; });
  }
  return true;
}

// One start of the probe: the time from just before its spawn to its
// report, and what it reported.
std::optional<Start> MeasureStart() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  const UniqueFd reading(ends[0]);
  UniqueFd writing(ends[1]);
  bench::SpawnActions actions;
  ::posix_spawn_file_actions_adddup2(actions.get(), writing.get(), kReportFd);
  const auto started = std::chrono::steady_clock::now();
  const auto pid = bench::Spawn({STARTUP_PROBE_PATH, std::to_string(kReportFd)}, actions);
  // The probe's end of the pipe is the probe's alone: a probe that ends
  // without a report ends the reading.
  writing.Reset();
  // A client that never fills its dialog (a message box waiting at start,
  // say) is ended rather than waited on for ever.
  constexpr int kReportTimeoutMs = 120'000;
  std::string line;
  char buffer[64];
  pollfd report{reading.get(), POLLIN, 0};
  for (ssize_t got = 0; pid && line.find('\n') == std::string::npos;) {
    if (::poll(&report, 1, kReportTimeoutMs) != 1) {
      std::fprintf(stderr, "startup_bench: no report within %d s; the probe is ended\n",
                   kReportTimeoutMs / 1000);
      ::kill(*pid, SIGKILL);
      break;
    }
    if ((got = ::read(reading.get(), buffer, sizeof(buffer))) <= 0) break;
    line.append(buffer, static_cast<std::size_t>(got));
  }
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
  Start start{took.count()};
  if (!pid || !bench::ExitedWithZero(*pid) ||
      std::sscanf(line.c_str(), "%ld %ld %d %d", &start.rssKb, &start.heapKb, &start.volumes,
                  &start.rows) != 4) {
    return std::nullopt;
  }
  return start;
}

// Each start of the world and the range of their times and memory; nothing
// when a start failed or did not show the world's volumes and rows.
std::optional<Memory> MeasureWorld(const World& world, int runs) {
  const bench::DemoWorld demo;
  if (!demo.made() || !CopyShadowCopies(world)) {
    std::fprintf(stderr, "startup_bench: the world was not made\n");
    return std::nullopt;
  }
  std::printf("%s\n", world.name);
  std::vector<double> times;
  std::vector<double> rss;
  std::vector<double> heap;
  for (int run = 1; run <= runs; ++run) {
    const auto start = MeasureStart();
    if (!start || start->volumes != kVolumes || start->rows != world.copiesOfC) {
      std::fprintf(stderr, "startup_bench: the client did not show the world's %d rows\n",
                   world.copiesOfC);
      return std::nullopt;
    }
    std::printf("  run %d: %5.0f ms  VmRSS %6ld kB  heap %6ld kB  (%d rows)\n", run, start->ms,
                start->rssKb, start->heapKb, start->rows);
    times.push_back(start->ms);
    rss.push_back(static_cast<double>(start->rssKb));
    heap.push_back(static_cast<double>(start->heapKb));
  }
  const auto [fastest, slowest] = std::minmax_element(times.begin(), times.end());
  const auto [least, most] = std::minmax_element(rss.begin(), rss.end());
  std::printf("  range: %.0f to %.0f ms, VmRSS %.0f to %.0f kB\n", *fastest, *slowest, *least,
              *most);
  return Memory{bench::Median(rss), bench::Median(heap)};
}

// Bytes a shadow copy costs between two worlds that differ by 10,000.
void PrintPerCopy(const char* what, const Memory& more, const Memory& less) {
  const auto perCopy = [](double moreKb, double lessKb) { return (moreKb - lessKb) * 1024 / 10000; };
  std::printf("  %-52s %5.0f bytes by VmRSS, %5.0f by heap in use\n", what,
              perCopy(more.rssKb, less.rssKb), perCopy(more.heapKb, less.heapKb));
}

int Run(int runs) {
  const World worlds[] = {
      {"the demo world (one shadow copy, of D:; C: is shown, without rows)", 0, 0},
      {"with 1,000 shadow copies of C:", 1000, 0},
      {"with 10,000 shadow copies of C:", 10000, 0},
      {"with 10,000 shadow copies of D: (read, not shown)", 0, 10000},
  };
  const ScopedEnvironmentVariable offscreen("QT_QPA_PLATFORM", "offscreen");
  emulator::UseConfiguredHostDisks();
  std::printf("VVSSClient's start-up, from a new process to the main dialog filled, %d %s a world\n",
              runs, runs == 1 ? "start" : "starts");
  std::vector<Memory> medians;
  for (const World& world : worlds) {
    const auto memory = MeasureWorld(world, runs);
    if (!memory) return 1;
    medians.push_back(*memory);
  }
  std::printf("memory a row costs at 10,000 rows (medians of the starts):\n");
  PrintPerCopy("a row (10,000 of C: over the demo world)", medians[2], medians[0]);
  PrintPerCopy("the catalogue's (10,000 of D: over the demo world)", medians[3], medians[0]);
  PrintPerCopy("the dialog's (10,000 of C: over 10,000 of D:)", medians[2], medians[3]);
  return 0;
}

}  // namespace
}  // namespace vosk

int main(int argc, char** argv) {
  const auto runs = vosk::bench::RunsArgument(argc, argv, "usage: startup_bench [RUNS]");
  return runs ? vosk::Run(*runs) : 2;
}
