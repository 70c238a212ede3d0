#include "emulator/emulator_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>

#include "base/atomic_file.h"
#include "base/byte_order.h"
#include "base/file_lock.h"
#include "base/tracked_file.h"
#include "base/unique_fd.h"
#include "emulator/state_json.h"

namespace vosk::emulator {
namespace {

class FileStore final : public EmulatorStore {
 public:
  explicit FileStore(const std::filesystem::path& directory)
      : directory_(directory),
        state_file_(directory / "array.json"),
        lock_file_(directory / "array.json.lock"),
        log_file_(directory / "array-commands.log"),
        count_file_(directory / "array-commands.count") {}

  void Apply(const std::function<bool(EmulatorState&)>& body) override {
    std::lock_guard guard(mutex_);
    FileLock lock(lock_file_, FileLock::Mode::kExclusive);
    Refresh();
    try {
      if (body(state_)) Write();
    } catch (...) {
      state_file_.Forget();  // what `body` left in memory may be half done
      throw;
    }
  }

  void Transact(const std::function<bool(EmulatorState&)>& body) override {
    std::lock_guard guard(mutex_);
    FileLock lock(lock_file_, FileLock::Mode::kExclusive);
    Refresh();
    EmulatorState working = state_;
    if (!body(working)) return;
    std::swap(state_, working);
    try {
      Write();
    } catch (...) {
      std::swap(state_, working);
      throw;
    }
  }

  // No file lock: the state file is only ever replaced whole, by rename, so
  // a reader sees one state or the next, never a mix.
  void Read(const std::function<void(const EmulatorState&)>& body) override {
    std::lock_guard guard(mutex_);
    Refresh();
    body(state_);
  }

  void Log(LoggedCommand& command) override {
    command.sequence = NextCommandNumber();
    const std::string line = FormatLogLine(command);
    if (!log_) log_ = OpenOrThrow(log_file_, O_WRONLY | O_CREAT | O_APPEND);
    if (::write(log_.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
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

  std::uint64_t CommandCount() override {
    std::lock_guard guard(mutex_);
    FileLock lock(lock_file_, FileLock::Mode::kShared);
    return ReadCount();
  }

  void ClearLog() override {
    std::lock_guard guard(mutex_);
    FileLock lock(lock_file_, FileLock::Mode::kExclusive);
    // Emptied, not removed, so that every process's open log stays the log.
    (void)OpenOrThrow(log_file_, O_WRONLY | O_CREAT | O_TRUNC);
  }

  std::optional<std::filesystem::path> Directory() const override { return directory_; }

 private:
  // REQUIRES: mutex_ and the exclusive file lock held.
  void Write() {
    const std::string text = StateToJson(state_);
    // Only a crash of the writer matters for the emulator: rename keeps
    // readers from a torn file; surviving a power loss is not needed.
    WriteFileAtomically(state_file_.path(),
                        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                        Durability::kProcessCrash);
    state_file_.MarkCurrentAsSeen();
  }

  static UniqueFd OpenOrThrow(const std::filesystem::path& path, int flags) {
    UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC, 0644));
    if (!fd)
      throw std::system_error(errno, std::generic_category(), "cannot open " + path.string());
    return fd;
  }

  // A missing or short count is 0: the count starts again, the log does not.
  // REQUIRES: mutex_ and the file lock held.
  std::uint64_t ReadCount() {
    if (!count_) count_ = OpenOrThrow(count_file_, O_RDWR | O_CREAT);
    std::uint8_t bytes[8] = {};
    if (::pread(count_.get(), bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
      return 0;
    }
    return ReadLe64(bytes);
  }

  // The count is one 8-byte write in place: a killed process has either
  // made it or not, and the state file is never rewritten for it.
  // REQUIRES: mutex_ and the exclusive file lock held.
  std::uint64_t NextCommandNumber() {
    const std::uint64_t next = ReadCount() + 1;
    std::uint8_t bytes[8];
    WriteLe64(bytes, next);
    if (::pwrite(count_.get(), bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
      throw std::system_error(errno, std::generic_category(),
                              "cannot write " + count_file_.string());
    }
    return next;
  }

  // REQUIRES: mutex_ held, and the exclusive file lock when the state is to
  // be changed.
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

  const std::filesystem::path directory_;
  TrackedFile state_file_;
  const std::filesystem::path lock_file_;
  const std::filesystem::path log_file_;
  const std::filesystem::path count_file_;
  std::mutex mutex_;
  // Kept open between commands; positional and appending writes under the
  // file lock stay right in a process forked with them.
  UniqueFd log_;         // GUARDED_BY(mutex_)
  UniqueFd count_;       // GUARDED_BY(mutex_)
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
  void Apply(const std::function<bool(EmulatorState&)>& body) override {
    std::lock_guard guard(mutex_);
    (void)body(state_);
  }
  void Log(LoggedCommand& command) override {
    command.sequence = ++count_;
    log_.push_back(command);
  }
  std::uint64_t CommandCount() override {
    std::lock_guard guard(mutex_);
    return count_;
  }
  std::vector<LoggedCommand> ReadLog() override {
    std::lock_guard guard(mutex_);
    return log_;
  }
  void ClearLog() override {
    std::lock_guard guard(mutex_);
    log_.clear();
  }
  std::optional<std::filesystem::path> Directory() const override { return std::nullopt; }

 private:
  std::mutex mutex_;
  EmulatorState state_;
  std::vector<LoggedCommand> log_;
  std::uint64_t count_ = 0;
};

}  // namespace

std::unique_ptr<EmulatorStore> MakeFileStore(const std::filesystem::path& directory) {
  return std::make_unique<FileStore>(directory);
}

std::unique_ptr<EmulatorStore> MakeMemoryStore() { return std::make_unique<MemoryStore>(); }

}  // namespace vosk::emulator
