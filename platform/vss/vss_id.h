// New ids for shadow copy sets and shadow copies. Thread-safe.
#pragma once

#include "vosk_platform.h"

namespace vosk::vss {

VSS_ID NewVssId();

}  // namespace vosk::vss
