// The Application event log of the Linux stand-ins: one file under the
// state root that the reporting calls append to (the provider through
// ReportEventW, the VSS stand-in through its reports of unusable state) and
// that `vosk-host events` reads. Each event is one JSON line, written with a
// single append under a lock, so events of several processes interleave
// whole and none is lost.
//
// Threading: both calls are safe from any thread and process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vosk {

// What Windows keeps of a ReportEventW call: when, from which source, of
// which type (EVENTLOG_ERROR_TYPE and the others), the category, the event
// id (the message id in the source's message file) and the insertion
// strings, as UTF-8.
struct LoggedEvent {
  std::int64_t unix_seconds = 0;
  std::string source;
  std::uint16_t type = 0;
  std::uint16_t category = 0;
  std::uint32_t event_id = 0;
  std::vector<std::string> strings;
};

std::filesystem::path ApplicationLogPath();

// Appends `event`; throws std::system_error when the log cannot be written.
void AppendToApplicationLog(const LoggedEvent& event);

// The events in the order they were logged. A line that is not an event
// (a damaged or cut line) is skipped and counted in `skipped`.
std::vector<LoggedEvent> ReadApplicationLog(std::size_t& skipped);

// A stand-in's own event, as the service it stands for logs one: echoed on
// standard error as "`source`: `text`" and logged as an error whose one
// string is `text`. A log that cannot be written costs only the logged copy.
void ReportStandInEvent(std::string_view source, std::string_view text);

}  // namespace vosk
