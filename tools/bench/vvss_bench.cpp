// vvss_bench [RUNS]: vvss at an operator's scale. In the demo world
// (demo_world.h) with 1, 100, 1,000 and 10,000 shadow copies of D:
// catalogued (its one real shadow copy and copies of it), RUNS runs
// (default 3) each of `vvss list --json` and of `vvss create E:`, each a new
// process with its output thrown away, with its wall time and the most
// memory it held resident. The creations run twice: on the demo's array,
// whose tasks run for two polls that the provider must wait out, and with
// the array's tasks made instant, which leaves the creation's own work.
// Each creation adds a shadow copy to the catalogue.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tools/bench/catalogue_copies.h"
#include "tools/bench/demo_world.h"

namespace vosk {
namespace {

constexpr const char* kDemoArray = "0x1122334455667788";  // scripts/client-world/make's

struct Figures {
  std::vector<double> milliseconds;
  std::vector<long> peak_resident_kb;

  double Median() const { return bench::Median(milliseconds); }
};

// RUNS runs of `argv`, printed on a line; nothing when one failed.
std::optional<Figures> Measure(const char* what, const std::vector<std::string>& argv, int runs) {
  Figures figures;
  std::printf("  %-28s", what);
  for (int run = 0; run < runs; ++run) {
    const auto measured = bench::MeasureRun(argv);
    if (!measured) {
      std::printf("\n");
      std::fprintf(stderr, "vvss_bench: %s failed\n", what);
      return std::nullopt;
    }
    figures.milliseconds.push_back(measured->milliseconds);
    figures.peak_resident_kb.push_back(measured->peak_resident_kb);
    std::printf(" %6.0f ms %6ld kB", measured->milliseconds, measured->peak_resident_kb);
  }
  const auto [fastest, slowest] =
      std::minmax_element(figures.milliseconds.begin(), figures.milliseconds.end());
  std::printf("   (%.0f to %.0f ms)\n", *fastest, *slowest);
  return figures;
}

struct WorldFigures {
  int catalogued = 0;
  Figures list;
  Figures create;          // on the demo's array
  Figures create_instant;  // with its tasks instant
};

std::optional<WorldFigures> MeasureWorld(int catalogued, int runs) {
  const bench::DemoWorld demo;
  if (!demo.made()) return std::nullopt;
  if (catalogued > 1) bench::CopyInCatalogue(catalogued - 1);
  std::printf("%d shadow copies catalogued\n", catalogued);
  const auto list = Measure("list --json", {VVSS_PATH, "list", "--json"}, runs);
  const auto create = Measure("create E:", {VVSS_PATH, "create", "E:"}, runs);
  if (!list || !create ||
      !bench::RunQuietly(
          {VOSK_ARRAY_PATH, "set-timing", "--array", kDemoArray, "--task-polls", "0"})) {
    return std::nullopt;
  }
  const auto instant = Measure("create E: (instant array)", {VVSS_PATH, "create", "E:"}, runs);
  if (!instant) return std::nullopt;
  return WorldFigures{catalogued, *list, *create, *instant};
}

int Run(int runs) {
  std::printf(
      "vvss with many shadow copies catalogued: each run's time and peak resident memory\n");
  std::vector<WorldFigures> worlds;
  for (const int catalogued : {1, 100, 1000, 10000}) {
    auto world = MeasureWorld(catalogued, runs);
    if (!world) return 1;
    worlds.push_back(std::move(*world));
  }
  const WorldFigures& one = worlds.front();
  const WorldFigures& most = worlds.back();
  std::printf(
      "create with %d catalogued over with 1 (medians): %.2fx on the demo's array "
      "(%.0f / %.0f ms), %.2fx with its tasks instant (%.0f / %.0f ms)\n",
      most.catalogued, most.create.Median() / one.create.Median(), most.create.Median(),
      one.create.Median(), most.create_instant.Median() / one.create_instant.Median(),
      most.create_instant.Median(), one.create_instant.Median());
  return 0;
}

}  // namespace
}  // namespace vosk

int main(int argc, char** argv) {
  const auto runs = vosk::bench::RunsArgument(argc, argv, "usage: vvss_bench [RUNS]");
  return runs ? vosk::Run(*runs) : 2;
}
