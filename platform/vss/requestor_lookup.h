// What the backup-components object looks up for a requestor: the disk
// behind a volume a requestor names, where a shadow copy may be exposed,
// and the catalogue's shadow copies as the records VSS hands out.
#pragma once

#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "vosk_platform.h"
#include "vss/catalogue.h"
#include "vss/object_enumerator.h"

namespace vosk::vss {

// The requestor side's one answer for a failure below it (the catalogue,
// the host model, the provider side): runs `body`, and any exception but
// std::bad_alloc answers VSS_E_UNEXPECTED; running out of memory goes on to
// the COM boundary of the method that called.
template <typename Body>
[[nodiscard]] HRESULT UnexpectedOnFailure(Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return VSS_E_UNEXPECTED;
  }
}

// The number of the disk at "\\.\physicaldriveN", or nothing.
std::optional<std::uint32_t> DiskNumberOf(const std::string& path);

// The record of `copy`, counting its set in `all`.
SnapshotRecord RecordOf(const ShadowCopy& copy, const std::vector<ShadowCopy>& all);

// The records of all the catalogue's shadow copies, in their order, each
// made when it is fetched; each set is counted once.
std::shared_ptr<const SnapshotRecords> RecordsOf(CatalogueCopies copies);

// The catalogue, or VSS_E_UNEXPECTED for a damaged one.
[[nodiscard]] HRESULT ReadShadowCopies(CatalogueCopies& copies);

std::optional<ShadowCopy> FindShadowCopy(const std::vector<ShadowCopy>& copies, const VSS_ID& id);

// The volume a requestor names by its unique name or a mount point, and
// the disk behind it.
struct NamedVolume {
  std::wstring name;
  std::string disk_path;
};

// E_INVALIDARG for a text that is no full path, VSS_E_OBJECT_NOT_FOUND for
// one that is not a present volume's mount point.
[[nodiscard]] HRESULT FindVolume(LPCWSTR text, NamedVolume& volume);

// Where a shadow copy may be exposed: a free drive letter, or an existing
// empty folder on a fixed volume; E_INVALIDARG for any other target, the
// one code of ExposeSnapshot's list that fits. Throws what reading the host
// throws.
[[nodiscard]] HRESULT CheckExposureTarget(const std::wstring& target);

}  // namespace vosk::vss
