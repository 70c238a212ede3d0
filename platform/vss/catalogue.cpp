#include "vss/catalogue.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>

#include "base/atomic_file.h"
#include "base/file_lock.h"
#include "base/json_whole_number.h"
#include "base/state_root.h"
#include "base/tracked_file.h"
#include "base/utf16.h"

namespace vosk::vss {
namespace {

std::filesystem::path CatalogueFile() { return StateRoot() / "vss-catalogue.json"; }
std::filesystem::path LockFile() { return StateRoot() / "vss-catalogue.json.lock"; }

nlohmann::json ToJson(const ShadowCopy& copy) {
  return {{"id", GuidToText(copy.id)},
          {"set_id", GuidToText(copy.set_id)},
          {"provider_id", GuidToText(copy.provider_id)},
          {"original", copy.original},
          {"snapshot_disk", copy.snapshot_disk},
          {"created", copy.created},
          {"attributes", copy.attributes},
          {"exposed_name", copy.exposed_name},
          {"exposed_path", copy.exposed_path},
          {"original_volume", copy.original_volume}};
}

nlohmann::json WithOwner(nlohmann::json entry, const ShadowCopy& copy) {
  if (copy.owner) {
    entry["owner_pid"] = copy.owner->pid;
    entry["owner_start_ticks"] = copy.owner->start_ticks;
  }
  return entry;
}

GUID GuidField(const nlohmann::json& entry, const char* name) {
  GUID guid{};
  if (!GuidFromText(entry.at(name).get<std::string>(), guid)) {
    throw CatalogueError(std::string("the field ") + name + " is not a GUID");
  }
  return guid;
}

template <typename T>
T WholeField(const nlohmann::json& entry, const char* name) {
  const nlohmann::json& value = entry.at(name);
  if (const std::optional<T> number = JsonWholeNumber<T>(value)) return *number;
  throw CatalogueError(std::string("the field ") + name + " " + value.dump() +
                       " is not a whole number it can hold");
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

std::vector<ShadowCopy> ParseCatalogue(std::span<const std::uint8_t> bytes,
                                       const std::filesystem::path& file) {
  std::vector<ShadowCopy> copies;
  try {
    const nlohmann::json document = nlohmann::json::parse(bytes.begin(), bytes.end());
    for (const auto& entry : document.at("shadow_copies")) {
      ShadowCopy copy;
      copy.id = GuidField(entry, "id");
      copy.set_id = GuidField(entry, "set_id");
      copy.provider_id = GuidField(entry, "provider_id");
      copy.original = entry.at("original").get<std::string>();
      copy.snapshot_disk = entry.at("snapshot_disk").get<std::string>();
      copy.created = WholeField<std::int64_t>(entry, "created");
      copy.attributes = WholeField<std::uint32_t>(entry, "attributes");
      copy.exposed_name = entry.value("exposed_name", "");
      copy.exposed_path = entry.value("exposed_path", "");
      copy.original_volume = entry.value("original_volume", "");
      if (entry.contains("owner_pid")) {
        copy.owner = ProcessIdentity{WholeField<std::int64_t>(entry, "owner_pid"),
                                     WholeField<std::uint64_t>(entry, "owner_start_ticks")};
      }
      copies.push_back(std::move(copy));
    }
  } catch (const std::exception& error) {
    throw CatalogueError("the shadow copy catalogue " + file.string() + " does not parse (" +
                         error.what() + "); it is left as it is");
  }
  return copies;
}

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
  nlohmann::json entries = nlohmann::json::array();
  for (const ShadowCopy& copy : *copies) entries.push_back(WithOwner(ToJson(copy), copy));
  const std::string text = nlohmann::json{{"shadow_copies", entries}}.dump(1) + "\n";
  WriteFileAtomically(CatalogueFile(),
                      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  parsed.KeepWritten(std::move(copies));
}

}  // namespace vosk::vss
