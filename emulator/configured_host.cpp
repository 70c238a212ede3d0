/*
 * Picks the process's SCSI host from the first line of the state root's "scsi-host" file: a
 * backend word and an optional sysfs root. Each defaults when the file or the word is missing. The
 * host is built once behind call_once, while ConfiguredHostIsEmulated reads the file again on
 * every call.
 */
#include "emulator/configured_host.h"

#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "base/state_root.h"
#include "emulator/emulated_host.h"
#include "scsi/linux_host.h"

namespace vosk::emulator {
namespace {

struct Configuration {
  std::string backend = "emulated";
  std::string sysfs_root = "/sys";
};

Configuration ReadConfiguration() {
  Configuration configuration;
  std::ifstream config(StateRoot() / "scsi-host");
  if (config) {
    std::string line;
    std::getline(config, line);
    std::istringstream words(line);
    // A line with only a backend word leaves sysfs_root at "/sys"; an empty line leaves both
    // defaults.
    words >> configuration.backend >> configuration.sysfs_root;
  }
  if (configuration.backend != "emulated" && configuration.backend != "linux") {
    throw std::runtime_error("unknown SCSI host '" + configuration.backend + "' in " +
                             (StateRoot() / "scsi-host").string() +
                             ": use \"emulated\" or \"linux [sysfs root]\"");
  }
  return configuration;
}

std::unique_ptr<scsi::ScsiHost> MakeConfiguredHost() {
  const Configuration configuration = ReadConfiguration();
  if (configuration.backend == "emulated") return std::make_unique<EmulatedScsiHost>();
  return std::make_unique<scsi::LinuxScsiHost>(configuration.sysfs_root);
}

}  // namespace

scsi::ScsiHost& ConfiguredScsiHost() {
  static std::once_flag once;
  static std::unique_ptr<scsi::ScsiHost> host;
  // If MakeConfiguredHost throws, call_once leaves the flag unset, so the next call tries again.
  std::call_once(once, [] { host = MakeConfiguredHost(); });
  return *host;
}

void UseConfiguredScsiHost() { scsi::SetProcessScsiHost(ConfiguredScsiHost()); }

bool ConfiguredHostIsEmulated() { return ReadConfiguration().backend == "emulated"; }

}  // namespace vosk::emulator
