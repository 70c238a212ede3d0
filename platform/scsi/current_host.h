// The platform's own SCSI host, defined once per target.
#pragma once

#include "scsi/scsi_host.h"

namespace vosk::scsi {

ScsiHost& PlatformScsiHost();

}  // namespace vosk::scsi
