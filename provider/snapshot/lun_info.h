// The provider's reading of LUN information as VSS hands it over: the
// identifiers that name the array's LUNs, and the identity rules that turn
// the description of a source LUN into that of its snapshot LUN. Copying
// and releasing the records is com/lun_information.h's.
#pragma once

#include <cstdint>
#include <string>

#include "vosk_platform.h"

namespace vosk::provider {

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
