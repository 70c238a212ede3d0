/*
 * Persists the host state as JSON in host.json under the state root, guarded by the lock file
 * beside it. ReadHostState takes the shared lock and ChangeHostState the exclusive one, so readers
 * run together but never during a change. StateCache keeps the last parsed state and reparses only
 * when the tracked file changed. ChangeHostState reads, lets the callback edit a copy, and writes
 * atomically only when the callback returns true.
 */
#include "win32/host_state.h"

#include <mutex>
#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/file_lock.h"
#include "base/json_whole_number.h"
#include "base/state_root.h"
#include "base/tracked_file.h"
#include "base/utf16.h"

namespace vosk::win32 {
namespace {

// Serves both directions of the name mapping. A type missing from the table is written as "fixed".
constexpr std::pair<DriveType, std::wstring_view> kDriveTypeNames[] = {
    {DriveType::kFixed, L"fixed"},
    {DriveType::kRemovable, L"removable"},
    {DriveType::kCdRom, L"cdrom"},
    {DriveType::kRemote, L"remote"}};

std::filesystem::path StateFile() { return StateRoot() / "host.json"; }
std::filesystem::path LockFile() { return StateRoot() / "host.json.lock"; }

nlohmann::json ToJson(const HostState& state) {
  nlohmann::json letters = nlohmann::json::object();
  for (const auto& [letter, volume] : state.drive_letters) {
    letters[ToUtf8(std::wstring(1, letter))] = ToUtf8(volume);
  }
  nlohmann::json folders = nlohmann::json::array();
  for (const FolderMount& mount : state.folder_mounts) {
    folders.push_back({{"host_volume", ToUtf8(mount.host_volume)},
                       {"folder", ToUtf8(mount.folder)},
                       {"volume", ToUtf8(mount.volume)}});
  }
  nlohmann::json types = nlohmann::json::object();
  for (const auto& [volume, type] : state.drive_types) {
    types[ToUtf8(volume)] = ToUtf8(DriveTypeName(type));
  }
  nlohmann::json environment = nlohmann::json::object();
  for (const auto& [name, value] : state.environment) environment[ToUtf8(name)] = ToUtf8(value);
  nlohmann::json read_only = nlohmann::json::array();
  for (const std::wstring& volume : state.read_only_volumes) read_only.push_back(ToUtf8(volume));
  nlohmann::json shadow_volumes = nlohmann::json::object();
  for (const auto& [volume, folder] : state.shadow_volumes) shadow_volumes[ToUtf8(volume)] = folder;
  // The output always has every member. FromJson requires most of them and treats only
  // read_only_volumes and shadow_volumes as optional.
  return {{"drive_letters", letters},
          {"folder_mounts", folders},
          {"drive_types", types},
          {"read_only_volumes", read_only},
          {"shadow_volumes", shadow_volumes},
          {"version",
           {{"major", state.version.major},
            {"minor", state.version.minor},
            {"build", state.version.build},
            {"service_pack", ToUtf8(state.version.service_pack)}}},
          {"environment", environment}};
}

std::wstring Text(const nlohmann::json& value) { return FromUtf8(value.get<std::string>()); }

DWORD VersionPart(const nlohmann::json& version, const char* name) {
  const nlohmann::json& value = version.at(name);
  // Anything but a whole number in DWORD range, e.g. -1 or 4.5, is refused with a message naming
  // the part.
  if (const std::optional<DWORD> part = JsonWholeNumber<DWORD>(value)) return *part;
  throw HostStateError(std::string("the version's ") + name + " " + value.dump() +
                       " is not a whole number from 0 to 4294967295");
}

HostState FromJson(const nlohmann::json& document) {
  HostState state;
  for (const auto& [letter, volume] : document.at("drive_letters").items()) {
    const std::wstring name = FromUtf8(letter);
    // Only single uppercase letters are accepted, so the key "c" is an error.
    if (name.size() != 1 || name[0] < L'A' || name[0] > L'Z') {
      throw HostStateError("\"" + letter + "\" is not a drive letter");
    }
    state.drive_letters[name[0]] = Text(volume);
  }
  for (const auto& mount : document.at("folder_mounts")) {
    state.folder_mounts.push_back(
        {Text(mount.at("host_volume")), Text(mount.at("folder")), Text(mount.at("volume"))});
  }
  for (const auto& [volume, type_name] : document.at("drive_types").items()) {
    DriveType type;
    if (!DriveTypeFromName(Text(type_name), type)) {
      throw HostStateError(type_name.dump() + " is not a drive type");
    }
    state.drive_types[FromUtf8(volume)] = type;
  }
  for (const auto& volume : document.value("read_only_volumes", nlohmann::json::array())) {
    state.read_only_volumes.insert(Text(volume));
  }
  // Files written before software shadow copies had volumes lack the member.
  if (const auto shadow_volumes = document.find("shadow_volumes");
      shadow_volumes != document.end()) {
    for (const auto& [volume, folder] : shadow_volumes->items()) {
      state.shadow_volumes[FromUtf8(volume)] = folder.get<std::string>();
    }
  }
  const auto& version = document.at("version");
  state.version = {VersionPart(version, "major"), VersionPart(version, "minor"),
                   VersionPart(version, "build"), Text(version.at("service_pack"))};
  state.environment.clear();
  for (const auto& [name, value] : document.at("environment").items()) {
    state.environment[FromUtf8(name)] = Text(value);
  }
  return state;
}

// The state last read, kept while the file stays the same.
class StateCache {
 public:
  // REQUIRES: the file lock held.
  HostState Current() {
    std::lock_guard guard(mutex_);
    // A different state root starts over with a fresh tracked file and an empty state, so a cache
    // built for another file is never returned.
    if (!file_ || file_->path() != StateFile()) {
      file_.emplace(StateFile());
      state_ = HostState{};
    }
    std::vector<std::uint8_t> bytes;
    switch (file_->ReadIfChanged(bytes)) {
      case TrackedFile::Outcome::kUnchanged:
        break;
      case TrackedFile::Outcome::kMissing:
        // A missing file means the default state, not an error.
        state_ = HostState{};
        break;
      case TrackedFile::Outcome::kChanged:
        try {
          state_ = ParseHostState(
              std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        } catch (const HostStateError& error) {
          // Forgetting the file makes the next call reread it and report the error again, instead
          // of treating the bad bytes as seen.
          file_->Forget();
          throw HostStateError("the host state " + file_->path().string() + " does not parse (" +
                               error.what() + "); it is left as it is: fix or remove it");
        }
        break;
    }
    return state_;
  }

  // REQUIRES: the exclusive file lock held.
  void Store(const HostState& state) {
    // Formatting and writing happen outside the mutex. The exclusive file lock already keeps other
    // writers out.
    const std::string text = FormatHostState(state);
    WriteFileAtomically(StateFile(),
                        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    std::lock_guard guard(mutex_);
    // Marking the written bytes as seen stops the next Current from reparsing them. The cache is
    // updated only if it tracks this very file.
    if (file_ && file_->path() == StateFile()) {
      file_->MarkCurrentAsSeen();
      state_ = state;
    }
  }

 private:
  std::mutex mutex_;
  std::optional<TrackedFile> file_;  // GUARDED_BY(mutex_)
  HostState state_;                  // GUARDED_BY(mutex_)
};

StateCache& Cache() {
  // Built on first use, and C++ makes that initialisation thread-safe.
  static StateCache cache;
  return cache;
}

}  // namespace

std::wstring DriveTypeName(DriveType type) {
  for (const auto& [value, name] : kDriveTypeNames) {
    if (value == type) return std::wstring(name);
  }
  return L"fixed";
}

bool DriveTypeFromName(std::wstring_view name, DriveType& type) {
  for (const auto& [value, known] : kDriveTypeNames) {
    if (known == name) {
      type = value;
      return true;
    }
  }
  return false;
}

HostState ParseHostState(std::string_view text) {
  try {
    return FromJson(nlohmann::json::parse(text));
  } catch (const HostStateError&) {
    throw;
  } catch (const std::exception& error) {
    throw HostStateError(error.what());
  }
}

std::string FormatHostState(const HostState& state) { return ToJson(state).dump(1) + "\n"; }

HostState ReadHostState() {
  // Shared mode lets readers run together, but not while a change holds the exclusive lock.
  FileLock lock(LockFile(), FileLock::Mode::kShared);
  return Cache().Current();
}

void ChangeHostState(const std::function<bool(HostState&)>& change) {
  // The lock is held across read, change and store, so concurrent changes run one after another
  // and none overwrites another's result.
  FileLock lock(LockFile(), FileLock::Mode::kExclusive);
  HostState state = Cache().Current();
  if (change(state)) Cache().Store(state);
}

}  // namespace vosk::win32
