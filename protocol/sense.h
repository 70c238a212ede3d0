// Sense data: the fixed format the array sends, built in one place, and the
// sense key read back from either format a host may deliver. Pure
// functions, callable from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "protocol/scsi_standard.h"

namespace vosk::scsi {

// Fixed-format sense data (current) carrying `code`. The key byte is
// written as given, so a caller may set the flag bits above the key.
constexpr std::array<std::uint8_t, kFixedSenseSize> FixedSense(SenseCode code) {
  std::array<std::uint8_t, kFixedSenseSize> sense{};
  sense[0] = kSenseFixedCurrent;
  sense[kFixedSenseKey] = code.key;
  sense[kFixedSenseAdditionalLength] = kFixedSenseSize - kFixedSenseAdditionalLength - 1;
  sense[kFixedSenseAsc] = code.asc;
  sense[kFixedSenseAscq] = code.ascq;
  return sense;
}

// Descriptor-format sense data (current, no descriptors) carrying `code`.
constexpr std::array<std::uint8_t, kDescriptorSenseSize> DescriptorSense(SenseCode code) {
  std::array<std::uint8_t, kDescriptorSenseSize> sense{};
  sense[0] = kSenseDescriptorCurrent;
  sense[kDescriptorSenseKey] = code.key;
  sense[kDescriptorSenseAsc] = code.asc;
  sense[kDescriptorSenseAscq] = code.ascq;
  return sense;
}

// The sense key of fixed or descriptor sense data, current or deferred; 0
// (no sense) for any other response code or bytes too short to hold it.
std::uint8_t SenseKey(std::span<const std::uint8_t> sense);

// The key byte as it stands (a fixed-format key byte with its flag bits),
// ASC and ASCQ of sense data.
struct SenseFields {
  std::uint8_t key_byte = 0;
  std::uint8_t asc = 0;
  std::uint8_t ascq = 0;
};

// The fields of descriptor-format sense (response code 72h or 73h) from
// their own places; of any other sense, from the fixed format's. A field
// the bytes do not reach reads 0.
SenseFields ReadSenseFields(std::span<const std::uint8_t> sense);

}  // namespace vosk::scsi
