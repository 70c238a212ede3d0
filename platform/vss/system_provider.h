// The stand-in's own software provider, in the place of the provider the
// platform ships: VSS gives it every volume that no hardware provider
// supports, as long as the volume is a nonremovable local one. Its shadow
// copy is a point-in-time copy of the volume's files, kept in a folder of
// its own under the state root ("vss-shadow-copies/<id>") and shown to the
// host as a read-only volume without a mount point, named after the shadow
// copy's id, until the shadow copy is deleted. It is listed among the
// providers with the name, type and id the platform gives its own, and is
// never registered. Thread-safe through the host state it keeps.
#pragma once

#include <string>

#include "vosk_platform.h"
#include "vss/catalogue.h"
#include "vss/object_enumerator.h"

namespace vosk::vss {

inline constexpr VSS_ID kSystemProviderId = {
    0xb5946137, 0x7b9f, 0x4925, {0xaf, 0x80, 0x51, 0xab, 0xd6, 0x0b, 0x20, 0xd5}};

ProviderRecord SystemProviderRecord();

// Whether the system provider takes the volume with this unique name: a
// present volume of a fixed drive that is not itself a shadow copy's.
// Throws what reading the host throws.
bool SystemProviderSupports(const std::wstring& volume);

// The unique name of the volume that shows the shadow copy `id`.
std::wstring SystemShadowCopyVolume(const VSS_ID& id);

// Copies the files of `volume` as they are now into the shadow copy `id`'s
// folder and shows it to the host. Throws std::runtime_error (a file that
// cannot be copied, a volume gone) or what the host state throws; a copy
// cut short is removed.
void TakeSystemShadowCopy(const VSS_ID& id, const std::wstring& volume);

// Takes the shadow copy's volume away from the host and removes its files.
// Throws what the host state throws.
void DeleteSystemShadowCopy(const VSS_ID& id);

}  // namespace vosk::vss
