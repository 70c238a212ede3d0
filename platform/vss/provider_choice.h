// How VSS chooses the provider of a volume in a shadow copy set: the one a
// requestor names, else the first registered hardware provider whose
// AreLunsSupported says it supports the volume's disk, else the system
// provider for a nonremovable local volume. The requestor side asks once,
// at AddToSnapshotSet; a set made without a requestor (vss-sim) asks as it
// begins. REQUIRES: COM initialised; the caller's one thread.
#pragma once

#include <string>
#include <vector>

#include "vosk_platform.h"
#include "vss/disk_description.h"
#include "vss/loaded_providers.h"
#include "vss/provider_registry.h"

namespace vosk::vss {

// S_OK with the chosen provider's id in `chosen`;
// VSS_E_VOLUME_NOT_SUPPORTED when none takes the volume, or
// VSS_E_VOLUME_NOT_SUPPORTED_BY_PROVIDER when the named one does not;
// VSS_E_PROVIDER_NOT_REGISTERED for a name no provider has; or the failure
// of a provider's AreLunsSupported as VSS reports it. `volume` is the
// unique name of the volume on `disk` (empty: none). Throws what reading
// the host state throws.
[[nodiscard]] HRESULT ChooseProvider(LoadedProviders& loaded,
                                     const std::vector<RegisteredProvider>& registered,
                                     HostDisk& disk, const std::wstring& volume, LONG context,
                                     const VSS_ID& wanted, VSS_ID& chosen);

}  // namespace vosk::vss
