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

std::unique_ptr<scsi::ScsiHost> MakeConfiguredHost() {
  std::ifstream config(StateRoot() / "scsi-host");
  std::string backend = "emulated", sysfs_root = "/sys";
  if (config) {
    std::string line;
    std::getline(config, line);
    std::istringstream words(line);
    words >> backend >> sysfs_root;
  }
  if (backend == "emulated") return std::make_unique<EmulatedScsiHost>();
  if (backend == "linux") return std::make_unique<scsi::LinuxScsiHost>(sysfs_root);
  throw std::runtime_error("unknown SCSI host '" + backend + "' in " +
                           (StateRoot() / "scsi-host").string() +
                           ": use \"emulated\" or \"linux [sysfs root]\"");
}

}  // namespace

scsi::ScsiHost& ConfiguredScsiHost() {
  static std::once_flag once;
  static std::unique_ptr<scsi::ScsiHost> host;
  std::call_once(once, [] { host = MakeConfiguredHost(); });
  return *host;
}

void UseConfiguredScsiHost() { scsi::SetProcessScsiHost(ConfiguredScsiHost()); }

}  // namespace vosk::emulator
