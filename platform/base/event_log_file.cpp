/*
 * Keeps the Application event log as a file of JSON lines under the state root. An append turns
 * the event into one line with EventLine and adds it under an exclusive flock with O_APPEND. A
 * read parses the file line by line with ParseEventLine and counts the lines that fail.
 * ReportStandInEvent builds an error event from a source and a text and goes through the same
 * append.
 */
#include "base/event_log_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>

#include "base/json_whole_number.h"
#include "base/state_root.h"
#include "base/unique_fd.h"

namespace vosk {
namespace {

// EVENTLOG_ERROR_TYPE; the base layer does not see the platform's names.
constexpr std::uint16_t kEventLogErrorType = 0x0001;

[[noreturn]] void ThrowErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

std::string EventLine(const LoggedEvent& event) {
  // dump with indent -1 writes the object on one line and escapes any line break inside a string,
  // so each event stays one line for the reader's getline.
  const nlohmann::json line = {{"time", event.unix_seconds}, {"source", event.source},
                               {"type", event.type},         {"category", event.category},
                               {"event_id", event.event_id}, {"strings", event.strings}};
  // A string that is not UTF-8 is written with replacement characters
  // rather than costing the event.
  return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::optional<LoggedEvent> ParseEventLine(const std::string& text) {
  // Parsing without exceptions yields a discarded value for bad text, which is not an object and
  // so rejects the line.
  const auto line = nlohmann::json::parse(text, nullptr, false);
  if (!line.is_object()) return std::nullopt;
  LoggedEvent event;
  const auto time = JsonWholeNumber<std::int64_t>(line.value("time", nlohmann::json()));
  const auto type = JsonWholeNumber<std::uint16_t>(line.value("type", nlohmann::json()));
  const auto category = JsonWholeNumber<std::uint16_t>(line.value("category", nlohmann::json()));
  const auto id = JsonWholeNumber<std::uint32_t>(line.value("event_id", nlohmann::json()));
  const auto source = line.find("source");
  const auto strings = line.find("strings");
  // Any missing or mistyped field rejects the whole line rather than filling in a default.
  if (!time || !type || !category || !id || source == line.end() || !source->is_string() ||
      strings == line.end() || !strings->is_array()) {
    return std::nullopt;
  }
  for (const auto& string : *strings) {
    // A non-string insertion string drops the whole event, not just that string.
    if (!string.is_string()) return std::nullopt;
    event.strings.push_back(string.get<std::string>());
  }
  event.unix_seconds = *time;
  event.type = *type;
  event.category = *category;
  event.event_id = *id;
  event.source = source->get<std::string>();
  return event;
}

}  // namespace

std::filesystem::path ApplicationLogPath() { return StateRoot() / "eventlog" / "Application.log"; }

void AppendToApplicationLog(const LoggedEvent& event) {
  const auto path = ApplicationLogPath();
  std::error_code ignored;
  // A failure here is left to the open below, which reports it with the path.
  std::filesystem::create_directories(path.parent_path(), ignored);
  const UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  if (!file) ThrowErrno("cannot open " + path.string());
  // The lock is held until `file` closes at the end of this call.
  if (::flock(file.get(), LOCK_EX) != 0) ThrowErrno("cannot lock " + path.string());
  const std::string line = EventLine(event);
  std::size_t written = 0;
  // A partial write is continued from where it stopped, under the same lock, so other appenders
  // never land inside the line.
  while (written < line.size()) {
    const ssize_t n = ::write(file.get(), line.data() + written, line.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ThrowErrno("cannot write " + path.string());
    written += static_cast<std::size_t>(n);
  }
}

std::vector<LoggedEvent> ReadApplicationLog(std::size_t& skipped) {
  skipped = 0;
  std::vector<LoggedEvent> events;
  // A log that does not exist yet reads as no events and no skipped lines.
  std::ifstream file(ApplicationLogPath());
  for (std::string text; std::getline(file, text);) {
    if (auto event = ParseEventLine(text)) {
      events.push_back(std::move(*event));
    } else {
      ++skipped;
    }
  }
  return events;
}

void ReportStandInEvent(std::string_view source, std::string_view text) {
  const std::string line = std::string(source) + ": " + std::string(text) + "\n";
  // Echoed first, so the text is out even when logging it fails below.
  std::fputs(line.c_str(), stderr);
  LoggedEvent event;
  event.unix_seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  event.source = source;
  event.type = kEventLogErrorType;
  event.strings.emplace_back(text);
  try {
    AppendToApplicationLog(event);
  } catch (const std::exception&) {
    // The echo on standard error stands.
  }
}

}  // namespace vosk
