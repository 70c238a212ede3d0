// LUN information as VSS hands it over: copying and releasing its blocks
// (all of the COM task allocator), and the identity rules that turn the
// description of a source LUN into that of its snapshot LUN.
#pragma once

#include <cstdint>
#include <string>

#include "vosk_platform.h"

namespace vosk::provider {

// A task-allocated copy of `text`, or none for none or when the allocator
// has no room.
char* CoTaskStrDup(const char* text);

// Releases every task-allocated block of `info` and clears its pointers and
// counts; the other fields keep their values.
void FreeLunInfo(VDS_LUN_INFORMATION& info);

// Copies `source` into `destination` (released first), without the
// interconnects. False, with `destination` released, when an allocation fails.
bool CopyLunInfo(VDS_LUN_INFORMATION& destination, const VDS_LUN_INFORMATION& source);

// The first twelve bytes of an identifier as "xx xx ...", with "--" for the
// bytes it does not hold, for the trace lines that show identifiers.
std::string IdentifierText(const VDS_STORAGE_IDENTIFIER& identifier);

bool IsWwnIdentifier(const VDS_STORAGE_IDENTIFIER& identifier);
bool IsVoskSpecId(const VDS_STORAGE_IDENTIFIER& identifier);

// Who applies the identity rules: the two callers trace a mismatch
// differently.
enum class IdentityCaller { kGetTargetLuns, kFillInLunInfo };

// Applies steps 2 to 5 of the snapshot identity rules to `info` for the
// snapshot LUN `snap_id` with the property record `lun_prop`: the WWN into
// identifier 0, the snapshot LUN id into identifier 1, a new serial number.
// Traces under `scope`. False, with `info` unchanged, when the task
// allocator cannot hold the new serial number.
[[nodiscard]] bool ApplySnapshotIdentity(VDS_LUN_INFORMATION& info, std::uint32_t snap_id,
                                         const std::uint8_t* lun_prop, IdentityCaller caller,
                                         const char* scope);

}  // namespace vosk::provider
