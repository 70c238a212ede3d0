/*
 * Keeps one parsed registry tree per store file and hands it out as immutable shared snapshots.
 * Read and Modify both take the in-process mutex and go through Refresh. Refresh rereads the file
 * only when it has changed, turns a missing file into an empty registry with its root keys, and
 * refuses bytes it cannot parse. Modify also takes the exclusive cross-process lock on a separate
 * .lock file, edits a deep copy of the newest tree and rewrites the whole file atomically. Any
 * system_error from file operations is wrapped in RegistryStoreError.
 */
#include "registry/registry_store.h"

#include <map>
#include <system_error>

#include "base/atomic_file.h"
#include "base/file_lock.h"
#include "base/state_root.h"

namespace vosk::registry {
namespace {

[[noreturn]] void ThrowIo(const std::string& what) {
  throw RegistryStoreError(RegistryStoreError::Kind::kIo, "registry store: " + what);
}

}  // namespace

RegistryStore::RegistryStore(std::filesystem::path file)
    : lock_file_(file.string() + ".lock"), file_(std::move(file)) {}

std::shared_ptr<const RegKey> RegistryStore::Read() {
  std::lock_guard guard(mutex_);
  return Refresh();
}

void RegistryStore::Modify(const std::function<bool(RegKey& root)>& change) {
  std::lock_guard guard(mutex_);
  // The file lock is taken after the mutex and before Refresh, so no other process can replace the
  // tree being changed until the rewrite ends.
  std::optional<FileLock> lock;
  try {
    lock.emplace(lock_file_, FileLock::Mode::kExclusive);
  } catch (const std::system_error& error) {
    ThrowIo(error.what());
  }
  // A deep copy: readers may still hold the cached snapshot, which must not change under them.
  auto updated = std::make_shared<RegKey>(*Refresh());
  // Returning here writes nothing and leaves cached_ as it is; the file lock is released as lock
  // goes out of scope.
  if (!change(*updated)) return;
  try {
    WriteFileAtomically(file_.path(), SerializeRegistry(*updated));
  } catch (const std::system_error& error) {
    ThrowIo(error.what());
  }
  // Keeping the tree just written saves parsing it again.
  cached_ = std::move(updated);
  file_.MarkCurrentAsSeen();
}

std::shared_ptr<const RegKey> RegistryStore::Refresh() {
  std::vector<std::uint8_t> bytes;
  TrackedFile::Outcome outcome;
  try {
    outcome = file_.ReadIfChanged(bytes);
  } catch (const std::system_error& error) {
    ThrowIo(error.what());
  }
  if (outcome == TrackedFile::Outcome::kUnchanged) return cached_;
  if (outcome == TrackedFile::Outcome::kMissing) {
    cached_ = std::make_shared<RegKey>(EmptyRegistry());
    return cached_;
  }
  try {
    cached_ = std::make_shared<RegKey>(ParseRegistry(bytes));
  } catch (const RegistryFormatError& error) {
    file_.Forget();
    throw RegistryStoreError(RegistryStoreError::Kind::kCorrupt,
                             "registry store " + file_.path().string() + " is corrupt (" +
                                 error.what() + "); it has been left as it is");
  }
  return cached_;
}

RegistryStore& CurrentRegistryStore() {
  static std::mutex mutex;
  static std::map<std::filesystem::path, std::unique_ptr<RegistryStore>> stores;
  const std::filesystem::path file = StateRoot() / "registry.dat";
  std::lock_guard guard(mutex);
  // Stores are keyed by file path and never erased, so the returned reference stays valid and
  // later calls under the same state root share one cache.
  auto& store = stores[file];
  if (!store) store = std::make_unique<RegistryStore>(file);
  return *store;
}

}  // namespace vosk::registry
