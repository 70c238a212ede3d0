// The name a snapshot gets on the array: empty, or, in the build with the
// PROVIDER_SNAPSHOT_PREFIX setting, that prefix and eight hexadecimal digits
// drawn from the platform C library's linear congruential generator, seeded
// with the time in seconds before every snapshot. The generator is
// implemented here, because the C libraries of the targets differ.
#pragma once

#include <cstdint>
#include <string>

namespace vosk::provider {

// The first number the generator gives after being seeded with `seed`:
// state := seed * 214013 + 2531011 (mod 2^32), bits 16 to 30 of it.
std::uint32_t FirstRandomAfterSeed(std::uint32_t seed);

// "<prefix>%08X" of 1,000,000,000 plus that number.
std::string GeneratedSnapshotName(const char* prefix, std::int64_t now_seconds);

// The name this build passes to RSCC_take_snapshot.
std::string SnapshotName(std::int64_t now_seconds);

}  // namespace vosk::provider
