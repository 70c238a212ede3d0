/*
 * Builds the name a snapshot gets on the array from the current time. The time seeds one step of a
 * linear congruential generator, and the name is the prefix plus eight hexadecimal digits; a build
 * without the prefix setting gives an empty name.
 */
#include "provider/snapshot/snapshot_name.h"

#include <cstdio>

namespace vosk::provider {

std::uint32_t FirstRandomAfterSeed(std::uint32_t seed) {
  const std::uint32_t state = seed * 214013u + 2531011u;
  return (state >> 16) & 0x7FFF;
}

std::string GeneratedSnapshotName(const char* prefix, std::int64_t now_seconds) {
  // The generator gives 0 to 32767, so the number lies between 0x3B9ACA00 and 0x3B9B49FF. The seed
  // keeps the low 32 bits of the time; second 0 gives 38, hence the digits 3B9ACA26.
  const std::uint32_t number =
      1000000000u + FirstRandomAfterSeed(static_cast<std::uint32_t>(now_seconds)) % 1000000000u;
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08X", number);
  return std::string(prefix) + digits;
}

std::string SnapshotName(std::int64_t now_seconds) {
#ifdef PROVIDER_SNAPSHOT_PREFIX
  return GeneratedSnapshotName(PROVIDER_SNAPSHOT_PREFIX, now_seconds);
#else
  (void)now_seconds;
  return "";
#endif
}

}  // namespace vosk::provider
