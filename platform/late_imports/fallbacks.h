// The ways of Windows 5.2 to do what three calls of Windows 6.0 do, for the
// binaries that must still load on 5.2 (see import_slots_windows.cpp): a
// 64-bit tick count made from the 32-bit one, a registry tree deleted key
// by key, and a shadow copy's properties freed member by member. Built on
// both targets, so the Linux stand-ins run them too. Thread-safe.
#pragma once

#include <atomic>
#include <cstdint>

#include "vosk_platform.h"

namespace vosk::late_imports {

// The 64-bit count of milliseconds since the system started, from a
// reading of the 32-bit count (`now`) and the last value any thread got
// (`last`): the 32-bit count wraps every 49.7 days, which counts once here
// as long as some thread asks at least every 24 days. A reading older than
// the last value (a thread that read the count before another answered)
// gives the last value, so the count never goes back.
std::uint64_t ExtendTickCount(std::uint32_t now, std::atomic<std::uint64_t>& last);

// RegDeleteTreeW(parent, name) for a named key: its subkeys depth first,
// then the key. ERROR_FILE_NOT_FOUND when there is no such key; the first
// failure stops the walk and is returned.
LSTATUS DeleteRegistryTreeByHand(HKEY parent, LPCWSTR name);

// VssFreeSnapshotProperties: the texts the properties own go back to the
// task allocator, and their pointers are cleared.
void FreeSnapshotPropertiesByHand(VSS_SNAPSHOT_PROP* properties);

}  // namespace vosk::late_imports
