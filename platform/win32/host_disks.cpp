/*
 * Holds the installed disk source behind a mutex and derives a stable volume name from each disk's
 * world wide name. HostDisks copies the source under the lock and calls it with the mutex
 * released, so a slow or throwing source does not hold the lock.
 */
#include "win32/host_disks.h"

#include <cwchar>
#include <mutex>

namespace vosk::win32 {
namespace {

std::mutex source_mutex;
HostDiskSource installed_source;  // GUARDED_BY(source_mutex)

// FNV-1a over the identity's eight bytes, from a given basis: two bases
// give the GUID's 128 bits.
std::uint64_t Fnv1a(std::uint64_t basis, std::uint64_t value) {
  std::uint64_t hash = basis;
  for (int shift = 0; shift < 64; shift += 8) {
    // Each of the eight bytes, from least significant up, is folded in by xor and then multiply.
    hash ^= (value >> shift) & 0xFF;
    hash *= 0x100000001B3ull;
  }
  return hash;
}

}  // namespace

void SetHostDiskSource(HostDiskSource source) {
  std::lock_guard guard(source_mutex);
  installed_source = std::move(source);
}

std::vector<HostDisk> HostDisks() {
  HostDiskSource source;
  {
    std::lock_guard guard(source_mutex);
    source = installed_source;
  }
  return source ? source() : std::vector<HostDisk>{};
}

std::wstring VolumeNameForDisk(std::uint64_t wwn) {
  const std::uint64_t high = Fnv1a(0xCBF29CE484222325ull, wwn);
  // The second hash also takes the complemented identity, so its input differs from the first as
  // well as its basis.
  const std::uint64_t low = Fnv1a(0x84222325CBF29CE4ull, ~wwn);
  // Marked as a name-based GUID (version 5, RFC 4122 variant).
  const unsigned data3 = static_cast<unsigned>(((high & 0xFFFF) & 0x0FFF) | 0x5000);
  const unsigned clock = static_cast<unsigned>(((low >> 48) & 0x3FFF) | 0x8000);
  // The result is 49 characters plus the terminator, which fits in 64.
  wchar_t text[64];
  std::swprintf(text, 64, L"\\\\?\\Volume{%08x-%04x-%04x-%04x-%012llx}\\",
                static_cast<unsigned>(high >> 32), static_cast<unsigned>((high >> 16) & 0xFFFF),
                data3, clock, static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
  return text;
}

}  // namespace vosk::win32
