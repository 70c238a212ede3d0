#include "vss/catalogue.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <utility>

#include "base/atomic_file.h"
#include "base/file_lock.h"
#include "base/state_root.h"
#include "base/tracked_file.h"
#include "base/utf16.h"
#include "vss/catalogue_format.h"

namespace vosk::vss {
namespace {

std::filesystem::path CatalogueFile() { return StateRoot() / "vss-catalogue.json"; }
std::filesystem::path LockFile() { return StateRoot() / "vss-catalogue.json.lock"; }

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
    TrackedFile& file = FileFor(CatalogueFile());
    std::vector<std::uint8_t> bytes;
    switch (file.ReadIfChanged(bytes)) {
      case TrackedFile::Outcome::kUnchanged:
        return copies_;
      case TrackedFile::Outcome::kMissing:
        copies_ = std::make_shared<const std::vector<ShadowCopy>>();
        return copies_;
      case TrackedFile::Outcome::kChanged:
        break;
    }
    try {
      copies_ = std::make_shared<const std::vector<ShadowCopy>>(ParseCatalogue(bytes, file.path()));
    } catch (const CatalogueError&) {
      file.Forget();
      throw;
    }
    return copies_;
  }

  // Keeps what this process just wrote, so it is not parsed again.
  // REQUIRES: the catalogue's exclusive lock held.
  void KeepWritten(CatalogueCopies written) {
    const std::lock_guard lock(mutex_);
    FileFor(CatalogueFile()).MarkCurrentAsSeen();
    copies_ = std::move(written);
  }

 private:
  TrackedFile& FileFor(const std::filesystem::path& path) {
    if (!file_ || file_->path() != path) {
      file_.emplace(path);
      copies_.reset();
    }
    return *file_;
  }

  std::mutex mutex_;
  std::optional<TrackedFile> file_;  // GUARDED_BY(mutex_)
  CatalogueCopies copies_;           // GUARDED_BY(mutex_)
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

std::string GuidToText(const GUID& guid) {
  wchar_t text[39];
  StringFromGUID2(guid, text, 39);
  return ToUtf8(text);
}

bool GuidFromText(const std::string& text, GUID& guid) {
  return SUCCEEDED(CLSIDFromString(FromUtf8(text).c_str(), &guid));
}

CatalogueCopies ReadCatalogue() {
  FileLock lock(LockFile(), FileLock::Mode::kShared);
  return parsed.Refresh();
}

void ChangeCatalogue(const std::function<bool(std::vector<ShadowCopy>&)>& change) {
  FileLock lock(LockFile(), FileLock::Mode::kExclusive);
  auto copies = std::make_shared<std::vector<ShadowCopy>>(*parsed.Refresh());
  if (!change(*copies)) return;
  const std::string text = CatalogueText(*copies);
  WriteFileAtomically(CatalogueFile(),
                      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  parsed.KeepWritten(std::move(copies));
}

}  // namespace vosk::vss
