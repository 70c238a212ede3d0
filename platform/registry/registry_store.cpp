#include "registry/registry_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <system_error>

#include "base/atomic_file.h"
#include "base/file_lock.h"
#include "base/state_root.h"
#include "base/unique_fd.h"

namespace vosk::registry {
namespace {

[[noreturn]] void ThrowIo(const std::string& what) {
  throw RegistryStoreError(RegistryStoreError::Kind::kIo, what);
}

}  // namespace

bool RegistryStore::Identity::operator==(const Identity& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

RegistryStore::RegistryStore(std::filesystem::path file)
    : file_(std::move(file)), lock_file_(file_.string() + ".lock") {}

std::shared_ptr<const RegKey> RegistryStore::Read() {
  std::lock_guard guard(mutex_);
  return Refresh();
}

void RegistryStore::Modify(const std::function<bool(RegKey& root)>& change) {
  std::lock_guard guard(mutex_);
  std::optional<FileLock> lock;
  try {
    lock.emplace(lock_file_, FileLock::Mode::kExclusive);
  } catch (const std::system_error& error) {
    ThrowIo(error.what());
  }
  auto updated = std::make_shared<RegKey>(*Refresh());
  if (!change(*updated)) return;
  try {
    WriteFileAtomically(file_, SerializeRegistry(*updated));
  } catch (const std::system_error& error) {
    ThrowIo(std::string("registry store: ") + error.what());
  }
  // The next Refresh sees the new file's identity and reloads; keeping the
  // written tree saves that parse.
  struct stat status {};
  if (::stat(file_.c_str(), &status) == 0) {
    cached_ = std::move(updated);
    cached_identity_ = {status.st_dev, status.st_ino, status.st_size, status.st_mtim};
  }
}

std::shared_ptr<const RegKey> RegistryStore::Refresh() {
  UniqueFd fd(::open(file_.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    if (errno != ENOENT) ThrowIo("cannot open registry store " + file_.string() + ": " +
                                 std::strerror(errno));
    if (!cached_ || cached_identity_.size != -1) {
      cached_ = std::make_shared<RegKey>(EmptyRegistry());
      cached_identity_ = Identity{};
    }
    return cached_;
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) ThrowIo("cannot stat registry store " + file_.string());
  const Identity identity{status.st_dev, status.st_ino, status.st_size, status.st_mtim};
  if (cached_ && identity == cached_identity_) return cached_;

  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(status.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t got = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ThrowIo("cannot read registry store " + file_.string());
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  try {
    cached_ = std::make_shared<RegKey>(ParseRegistry(bytes));
  } catch (const RegistryFormatError& error) {
    throw RegistryStoreError(RegistryStoreError::Kind::kCorrupt,
                             "registry store " + file_.string() + " is corrupt (" + error.what() +
                                 "); it has been left as it is");
  }
  cached_identity_ = identity;
  return cached_;
}

RegistryStore& CurrentRegistryStore() {
  static std::mutex mutex;
  static std::map<std::filesystem::path, std::unique_ptr<RegistryStore>> stores;
  const std::filesystem::path file = StateRoot() / "registry.dat";
  std::lock_guard guard(mutex);
  auto& store = stores[file];
  if (!store) store = std::make_unique<RegistryStore>(file);
  return *store;
}

}  // namespace vosk::registry
