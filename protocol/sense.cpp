#include "protocol/sense.h"

namespace vosk::scsi {

std::uint8_t SenseKey(std::span<const std::uint8_t> sense) {
  if (sense.empty()) return 0;
  const std::uint8_t format = sense[0] & kSenseFormatMask;
  std::size_t at;
  if (format == kSenseFixedCurrent || format == kSenseFixedDeferred) {
    at = kFixedSenseKey;
  } else if (format == kSenseDescriptorCurrent || format == kSenseDescriptorDeferred) {
    at = kDescriptorSenseKey;
  } else {
    return 0;
  }
  return sense.size() > at ? sense[at] & kSenseKeyMask : 0;
}

}  // namespace vosk::scsi
