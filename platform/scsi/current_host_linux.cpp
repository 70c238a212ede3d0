// On Linux the backend is chosen once per process from the state root's
// "scsi-host" file: "emulated" (also when there is no file) or "linux",
// optionally followed by a sysfs root.
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "base/state_root.h"
#include "scsi/emulated_host.h"
#include "scsi/linux_host.h"
#include "scsi/current_host.h"
#include "scsi/scsi_host.h"

namespace vosk::scsi {
namespace {

std::unique_ptr<ScsiHost> MakeConfiguredHost() {
  std::ifstream config(StateRoot() / "scsi-host");
  std::string backend = "emulated", sysfs_root = "/sys";
  if (config) {
    std::string line;
    std::getline(config, line);
    std::istringstream words(line);
    words >> backend >> sysfs_root;
  }
  if (backend == "emulated") return std::make_unique<EmulatedScsiHost>();
  if (backend == "linux") return std::make_unique<LinuxScsiHost>(sysfs_root);
  throw std::runtime_error("unknown SCSI host '" + backend + "' in " +
                           (StateRoot() / "scsi-host").string() +
                           ": use \"emulated\" or \"linux [sysfs root]\"");
}

}  // namespace

ScsiHost& PlatformScsiHost() {
  static std::once_flag once;
  static std::unique_ptr<ScsiHost> host;
  std::call_once(once, [] { host = MakeConfiguredHost(); });
  return *host;
}

}  // namespace vosk::scsi
