/*
 * Finds the sense key, or the raw key byte with ASC and ASCQ, in sense bytes by picking fixed or
 * descriptor offsets from the response code in byte 0; a byte past the data's end reads as 0.
 */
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
  // The mask drops the flag bits, so a fixed key byte of 0x25 yields key 0x05.
  return sense.size() > at ? sense[at] & kSenseKeyMask : 0;
}

SenseFields ReadSenseFields(std::span<const std::uint8_t> sense) {
  const auto at = [&](std::size_t offset) -> std::uint8_t {
    return offset < sense.size() ? sense[offset] : 0;
  };
  const std::uint8_t format = at(0) & kSenseFormatMask;
  if (format == kSenseDescriptorCurrent || format == kSenseDescriptorDeferred) {
    return {at(kDescriptorSenseKey), at(kDescriptorSenseAsc), at(kDescriptorSenseAscq)};
  }
  return {at(kFixedSenseKey), at(kFixedSenseAsc), at(kFixedSenseAscq)};
}

}  // namespace vosk::scsi
