#include "scsi/current_host.h"

#include <atomic>

namespace vosk::scsi {
namespace {

std::atomic<ScsiHost*> override_host{nullptr};

}  // namespace

ScsiHost& CurrentScsiHost() {
  ScsiHost* host = override_host.load();
  return host ? *host : PlatformScsiHost();
}

ScopedScsiHostOverride::ScopedScsiHostOverride(ScsiHost& host) { override_host.store(&host); }

ScopedScsiHostOverride::~ScopedScsiHostOverride() { override_host.store(nullptr); }

}  // namespace vosk::scsi
