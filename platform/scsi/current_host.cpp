/*
 * Chooses the SCSI host callers reach: a scoped override first, then a process-wide host, else the
 * platform's own. Atomic pointers let other threads read them while they change.
 */
#include "scsi/current_host.h"

#include <atomic>

namespace vosk::scsi {
namespace {

std::atomic<ScsiHost*> override_host{nullptr};
std::atomic<ScsiHost*> process_host{nullptr};

}  // namespace

ScsiHost& CurrentScsiHost() {
  if (ScsiHost* host = override_host.load()) return *host;
  if (ScsiHost* host = process_host.load()) return *host;
  return PlatformScsiHost();
}

void SetProcessScsiHost(ScsiHost& host) { process_host.store(&host); }

ScopedScsiHostOverride::ScopedScsiHostOverride(ScsiHost& host)
    : replaced_(override_host.exchange(&host)) {}

ScopedScsiHostOverride::~ScopedScsiHostOverride() { override_host.store(replaced_); }

}  // namespace vosk::scsi
