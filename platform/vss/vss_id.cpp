/*
 * Makes each id from 128 random bits: two 64-bit draws, copied into the id's first and last 8
 * bytes.
 */
#include "vss/vss_id.h"

#include <cstring>
#include <mutex>
#include <random>

namespace vosk::vss {

VSS_ID NewVssId() {
  // The engine is seeded once and shared by every caller, so the mutex keeps draws from racing.
  static std::mutex mutex;
  static std::mt19937_64 random{std::random_device{}()};
  std::lock_guard guard(mutex);
  VSS_ID id;
  const std::uint64_t high = random(), low = random();
  std::memcpy(&id, &high, 8);
  std::memcpy(reinterpret_cast<std::uint8_t*>(&id) + 8, &low, 8);
  return id;
}

}  // namespace vosk::vss
