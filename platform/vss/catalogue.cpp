#include "vss/catalogue.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <istream>
#include <mutex>
#include <sstream>
#include <system_error>
#include <utility>

#include "base/atomic_file.h"
#include "base/fd_read_buffer.h"
#include "base/file_lock.h"
#include "base/state_root.h"
#include "base/tracked_file.h"
#include "vss/catalogue_format.h"

namespace vosk::vss {
namespace {

std::filesystem::path CatalogueFile() { return StateRoot() / "vss-catalogue.json"; }
std::filesystem::path LockFile() { return StateRoot() / "vss-catalogue.json.lock"; }

[[noreturn]] void ThrowUnreadable(int error, const std::filesystem::path& file) {
  throw std::system_error(error, std::generic_category(), "cannot read " + file.string());
}

// Field 22 of /proc/PID/stat: when the process started. The name field
// before it may hold spaces and parentheses, so counting starts after its
// last parenthesis.
std::optional<std::uint64_t> StartTicks(std::int64_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  const std::size_t name_end = line.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(name_end + 1));
  std::string field;
  for (int index = 3; index <= 22 && fields >> field; ++index) {
    if (index == 22) return std::strtoull(field.c_str(), nullptr, 10);
  }
  return std::nullopt;
}

// The catalogue as this process last parsed or wrote it, and the file it
// came from: the state root, and so the file, may change between calls.
class ParsedCatalogue {
 public:
  // REQUIRES: the catalogue's lock held.
  CatalogueCopies Refresh() {
    const std::lock_guard lock(mutex_);
    return RefreshLocked();
  }

  // The shadow copies for a writer to change: taken from what is kept
  // rather than copied when no reader holds them, as a large catalogue
  // takes long to copy. Until the writer keeps what it wrote, the next
  // reader parses the file again.
  // REQUIRES: the catalogue's exclusive lock held.
  std::vector<ShadowCopy> TakeForChange() {
    const std::lock_guard lock(mutex_);
    RefreshLocked();
    std::vector<ShadowCopy> copies = copies_.use_count() == 1 ? std::move(*copies_) : *copies_;
    copies_.reset();
    return copies;
  }

  // Keeps what this process just wrote, so it is not parsed again.
  // REQUIRES: the catalogue's exclusive lock held.
  void KeepWritten(std::vector<ShadowCopy> written) {
    const std::lock_guard lock(mutex_);
    FileFor(CatalogueFile()).MarkCurrentAsSeen();
    copies_ = std::make_shared<std::vector<ShadowCopy>>(std::move(written));
  }

 private:
  // REQUIRES: mutex_ held.
  CatalogueCopies RefreshLocked() {
    TrackedFile& file = FileFor(CatalogueFile());
    if (!copies_) file.Forget();  // taken by a writer that stored nothing
    UniqueFd opened;
    switch (file.OpenIfChanged(opened)) {
      case TrackedFile::Outcome::kUnchanged:
        return copies_;
      case TrackedFile::Outcome::kMissing:
        copies_ = std::make_shared<std::vector<ShadowCopy>>();
        return copies_;
      case TrackedFile::Outcome::kChanged:
        break;
    }
    // Read as it is parsed: a catalogue of thousands of shadow copies is
    // megabytes of text, not worth holding whole.
    FdReadBuffer buffer(opened.get());
    std::istream text(&buffer);
    try {
      copies_ = std::make_shared<std::vector<ShadowCopy>>(
          ParseCatalogue(text, file.path(), file.seen_size()));
    } catch (const CatalogueError&) {
      file.Forget();
      if (buffer.failed()) ThrowUnreadable(buffer.error(), file.path());
      throw;
    }
    if (buffer.failed()) {
      file.Forget();
      ThrowUnreadable(buffer.error(), file.path());
    }
    return copies_;
  }

  TrackedFile& FileFor(const std::filesystem::path& path) {
    if (!file_ || file_->path() != path) {
      file_.emplace(path);
      copies_.reset();
    }
    return *file_;
  }

  std::mutex mutex_;
  std::optional<TrackedFile> file_;  // GUARDED_BY(mutex_)
  // Shared with readers as CatalogueCopies, never changed while shared.
  std::shared_ptr<std::vector<ShadowCopy>> copies_;  // GUARDED_BY(mutex_)
};

ParsedCatalogue parsed;

}  // namespace

// Read each time: a forked child is another process.
ProcessIdentity CurrentProcess() {
  const std::int64_t pid = ::getpid();
  return {pid, StartTicks(pid).value_or(0)};
}

bool IsRunning(const ProcessIdentity& process) {
  const auto ticks = StartTicks(process.pid);
  return ticks && *ticks == process.start_ticks;
}

CatalogueCopies ReadCatalogue() {
  FileLock lock(LockFile(), FileLock::Mode::kShared);
  return parsed.Refresh();
}

void ChangeCatalogue(const std::function<bool(std::vector<ShadowCopy>&)>& change) {
  FileLock lock(LockFile(), FileLock::Mode::kExclusive);
  std::vector<ShadowCopy> copies = parsed.TakeForChange();
  if (!change(copies)) return;
  AtomicFileWriter file(CatalogueFile());
  WriteCatalogueText(copies, [&](std::string_view piece) {
    file.Append(std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()));
  });
  file.Commit();
  parsed.KeepWritten(std::move(copies));
}

}  // namespace vosk::vss
