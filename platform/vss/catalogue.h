// The stand-in VSS service's catalogue of the shadow copies it made, kept in
// "vss-catalogue.json" under the state root, so that shadow copies outlive
// the process as persistent ones do. Every change is made under a
// cross-process lock and written atomically (temporary file, flush,
// rename): a killed process leaves the catalogue before or after the
// change. A file that does not parse is reported and never overwritten.
// A process parses the file once for each change of it, seen by the file's
// identity (device, inode, size, modification time): each requestor object
// made reads the catalogue, and a dialog makes one for each row it lists.
// Thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "vosk_platform.h"

namespace vosk::vss {

// A process, told apart from a later one that got the same id.
struct ProcessIdentity {
  std::int64_t pid = 0;
  std::uint64_t start_ticks = 0;  // when it started, in clock ticks since boot
  bool operator==(const ProcessIdentity&) const = default;
};

ProcessIdentity CurrentProcess();
bool IsRunning(const ProcessIdentity& process);

struct ShadowCopy {
  VSS_ID id;
  VSS_ID set_id;
  VSS_ID provider_id;
  std::string original;       // the disk the shadow copy was made of
  std::string snapshot_disk;  // the disk that presents it
  std::int64_t created = 0;   // seconds since 1970-01-01 UTC
  std::uint32_t attributes = 0;
  std::string exposed_name;
  std::string exposed_path;
  std::string original_volume;  // the unique volume name, for a requestor's sets
  // For a shadow copy that goes when its maker does (auto-release): the
  // process that made it.
  std::optional<ProcessIdentity> owner;
};

class CatalogueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The shadow copies as one reading found them, shared by the process's
// readers and never changed.
using CatalogueCopies = std::shared_ptr<const std::vector<ShadowCopy>>;

// The shadow copies, in the order they were made. Throws CatalogueError.
CatalogueCopies ReadCatalogue();

// Changes the catalogue under its lock; `change` answers whether to store.
void ChangeCatalogue(const std::function<bool(std::vector<ShadowCopy>&)>& change);

}  // namespace vosk::vss
