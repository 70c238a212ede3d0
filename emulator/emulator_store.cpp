#include "emulator/emulator_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>

#include "base/atomic_file.h"
#include "base/file_lock.h"
#include "base/tracked_file.h"
#include "base/unique_fd.h"
#include "emulator/state_json.h"

namespace vosk::emulator {
namespace {

class FileStore final : public EmulatorStore {
 public:
  explicit FileStore(const std::filesystem::path& directory)
      : state_file_(directory / "array.json"),
        lock_file_(directory / "array.json.lock"),
        log_file_(directory / "array-commands.log") {}

  void Transact(const std::function<bool(EmulatorState&)>& body) override {
    std::lock_guard guard(mutex_);
    FileLock lock(lock_file_, FileLock::Mode::kExclusive);
    Refresh();
    EmulatorState working = state_;
    if (!body(working)) return;
    const std::string text = StateToJson(working);
    // Only a crash of the writer matters for the emulator: rename keeps
    // readers from a torn file; surviving a power loss is not needed.
    WriteFileAtomically(state_file_.path(),
                        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                        Durability::kProcessCrash);
    state_ = std::move(working);
    state_file_.MarkCurrentAsSeen();
  }

  void Read(const std::function<void(const EmulatorState&)>& body) override {
    std::lock_guard guard(mutex_);
    FileLock lock(lock_file_, FileLock::Mode::kShared);
    Refresh();
    body(state_);
  }

  void Log(const LoggedCommand& command) override {
    const std::string line = FormatLogLine(command);
    UniqueFd log(::open(log_file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (!log || ::write(log.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      throw std::system_error(errno, std::generic_category(),
                              "cannot append to " + log_file_.string());
    }
  }

  std::vector<LoggedCommand> ReadLog() override {
    std::lock_guard guard(mutex_);
    FileLock lock(lock_file_, FileLock::Mode::kShared);
    std::vector<LoggedCommand> commands;
    const auto bytes = TryReadFile(log_file_);
    if (!bytes) return commands;
    std::istringstream lines(std::string(bytes->begin(), bytes->end()));
    for (std::string line; std::getline(lines, line);) {
      if (auto command = ParseLogLine(line)) commands.push_back(std::move(*command));
    }
    return commands;
  }

  void ClearLog() override {
    std::lock_guard guard(mutex_);
    FileLock lock(lock_file_, FileLock::Mode::kExclusive);
    std::error_code ignored;
    std::filesystem::remove(log_file_, ignored);
  }

 private:
  // REQUIRES: mutex_ and the file lock held.
  void Refresh() {
    std::vector<std::uint8_t> bytes;
    switch (state_file_.ReadIfChanged(bytes)) {
      case TrackedFile::Outcome::kUnchanged:
        return;
      case TrackedFile::Outcome::kMissing:
        state_ = EmulatorState{};
        return;
      case TrackedFile::Outcome::kChanged:
        try {
          state_ = StateFromJson(
              std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        } catch (const StateFormatError& error) {
          state_file_.Forget();
          throw EmulatorStateError("array state " + state_file_.path().string() +
                                   " does not parse (" + error.what() +
                                   "); it is left as it is: fix or remove it");
        }
        return;
    }
  }

  TrackedFile state_file_;
  const std::filesystem::path lock_file_;
  const std::filesystem::path log_file_;
  std::mutex mutex_;
  EmulatorState state_;  // GUARDED_BY(mutex_)
};

class MemoryStore final : public EmulatorStore {
 public:
  void Transact(const std::function<bool(EmulatorState&)>& body) override {
    std::lock_guard guard(mutex_);
    EmulatorState working = state_;
    if (body(working)) state_ = std::move(working);
  }
  void Read(const std::function<void(const EmulatorState&)>& body) override {
    std::lock_guard guard(mutex_);
    body(state_);
  }
  void Log(const LoggedCommand& command) override { log_.push_back(command); }
  std::vector<LoggedCommand> ReadLog() override {
    std::lock_guard guard(mutex_);
    return log_;
  }
  void ClearLog() override {
    std::lock_guard guard(mutex_);
    log_.clear();
  }

 private:
  std::mutex mutex_;
  EmulatorState state_;
  std::vector<LoggedCommand> log_;
};

}  // namespace

std::unique_ptr<EmulatorStore> MakeFileStore(const std::filesystem::path& directory) {
  return std::make_unique<FileStore>(directory);
}

std::unique_ptr<EmulatorStore> MakeMemoryStore() { return std::make_unique<MemoryStore>(); }

}  // namespace vosk::emulator
