// The registry's file store: one file under the state root, read into an
// immutable snapshot that is reloaded when another process replaced the
// file, and changed only under an exclusive cross-process lock (reload,
// change, atomic rewrite), so concurrent writers in any processes lose
// nothing and a killed writer leaves the old store or the new one.
// Thread-safe.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "base/tracked_file.h"
#include "registry/registry_tree.h"

namespace vosk::registry {

// A store that cannot be read or written; the text names the file.
class RegistryStoreError : public std::runtime_error {
 public:
  enum class Kind { kCorrupt, kIo };
  RegistryStoreError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

class RegistryStore {
 public:
  explicit RegistryStore(std::filesystem::path file);

  const std::filesystem::path& file() const { return file_.path(); }

  // The current content. Throws RegistryStoreError.
  std::shared_ptr<const RegKey> Read();

  // Applies `change` to the newest content under the cross-process lock and
  // stores the result if `change` answers true; a store it cannot parse is
  // left untouched. Throws RegistryStoreError, or what `change` throws.
  void Modify(const std::function<bool(RegKey& root)>& change);

 private:
  // REQUIRES: mutex_ held.
  std::shared_ptr<const RegKey> Refresh();

  const std::filesystem::path lock_file_;
  std::mutex mutex_;
  TrackedFile file_;                      // GUARDED_BY(mutex_)
  std::shared_ptr<const RegKey> cached_;  // GUARDED_BY(mutex_)
};

// The store of the current state root ($VOSK_ROOT/registry.dat).
RegistryStore& CurrentRegistryStore();

}  // namespace vosk::registry
