#include "late_imports/fallbacks.h"

#include "unique_hkey.h"

namespace vosk::late_imports {

std::uint64_t ExtendTickCount(std::uint32_t now, std::atomic<std::uint64_t>& last) {
  std::uint64_t seen = last.load(std::memory_order_relaxed);
  while (true) {
    // Modular: a count that wrapped since `seen` is still a little ahead.
    const std::uint32_t ahead = now - static_cast<std::uint32_t>(seen);
    if (ahead >= 0x80000000u) return seen;
    const std::uint64_t value = seen + ahead;
    if (last.compare_exchange_weak(seen, value, std::memory_order_relaxed)) return value;
  }
}

LSTATUS DeleteRegistryTreeByHand(HKEY parent, LPCWSTR name) {
  {
    UniqueHkey key;
    if (const LSTATUS status = RegOpenKeyExW(parent, name, 0, KEY_READ, key.out());
        status != ERROR_SUCCESS) {
      return status;
    }
    // Always the first subkey: each one found is gone before the next look.
    while (true) {
      wchar_t child[256];  // the longest key name and its zero
      DWORD length = 256;
      const LSTATUS status =
          RegEnumKeyExW(key.get(), 0, child, &length, nullptr, nullptr, nullptr, nullptr);
      if (status == ERROR_NO_MORE_ITEMS) break;
      if (status != ERROR_SUCCESS) return status;
      if (const LSTATUS deleted = DeleteRegistryTreeByHand(key.get(), child);
          deleted != ERROR_SUCCESS) {
        return deleted;
      }
    }
  }
  return RegDeleteKeyW(parent, name);
}

void FreeSnapshotPropertiesByHand(VSS_SNAPSHOT_PROP* properties) {
  if (properties == nullptr) return;
  for (VSS_PWSZ* text :
       {&properties->m_pwszSnapshotDeviceObject, &properties->m_pwszOriginalVolumeName,
        &properties->m_pwszOriginatingMachine, &properties->m_pwszServiceMachine,
        &properties->m_pwszExposedName, &properties->m_pwszExposedPath}) {
    CoTaskMemFree(*text);
    *text = nullptr;
  }
}

}  // namespace vosk::late_imports
