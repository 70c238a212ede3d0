/*
 * Prints the Application event log and turns each event's id into text through the message files
 * its source is registered with. RunEventsCommand reads every logged event and asks one
 * MessageTables for each. On a source's first event, MessageTables reads the source's
 * EventMessageFile registration through MessageFiles, loads each named module's message table and
 * keeps them by source name for the rest of the run. An event whose text cannot be found falls
 * back to its own strings. Each event is printed as a header with an indented body, or all of them
 * as one JSON array.
 */
#include "events_command.h"

#include <cstdio>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/event_log_file.h"
#include "base/utf16.h"
#include "commandline/usage_error.h"
#include "unique_hkey.h"
#include "win32/message_file.h"

namespace vosk::vosk_host {

const char kEventsUsage[] =
    "events [--json]\n"
    "  Prints the Application event log, oldest first: time (UTC), type, source, event id\n"
    "  and the text made from the message file the source is registered with\n"
    "  (HKLM\\SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\SOURCE,\n"
    "  EventMessageFile), or the event's strings where it has none. --json prints one\n"
    "  array of objects instead.";

namespace {

// Ends in a backslash, so appending a source name forms that source's key path.
constexpr wchar_t kSourcesKey[] = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\";

// The message files the source's registration names, separated by ';'.
std::vector<std::wstring> MessageFiles(const std::string& source) {
  UniqueHkey key;
  const std::wstring path = kSourcesKey + FromUtf8(source);
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key.out()) != ERROR_SUCCESS) {
    return {};
  }
  wchar_t value[1024] = {};
  DWORD type = 0, bytes = sizeof(value) - sizeof(wchar_t);
  if (RegQueryValueExW(key.get(), L"EventMessageFile", nullptr, &type,
                       reinterpret_cast<BYTE*>(value), &bytes) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ)) {
    return {};
  }
  std::vector<std::wstring> files;
  std::wstring_view rest(value);
  while (!rest.empty()) {
    const auto end = rest.find(L';');
    if (end != 0) files.emplace_back(rest.substr(0, end));
    if (end == std::wstring_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return files;
}

// Each source's message tables, read once.
class MessageTables {
 public:
  std::optional<std::wstring> Text(const LoggedEvent& event) {
    // try_emplace records the source on its first appearance even when no table loads, so a source
    // without message files is looked up only once; files whose table cannot be read are skipped.
    auto [entry, added] = tables_.try_emplace(event.source);
    if (added) {
      for (const std::wstring& file : MessageFiles(event.source)) {
        if (auto table = win32::ReadModuleMessageTable(ToUtf8(file))) {
          entry->second.push_back(std::move(*table));
        }
      }
    }
    std::vector<std::wstring> strings;
    for (const std::string& string : event.strings) strings.push_back(FromUtf8(string));
    // Tables are searched in the order the files are listed, and the first one holding the id
    // supplies the text, with the event's strings inserted into it.
    for (const auto& table : entry->second) {
      if (auto message = win32::FindMessage(table, event.event_id)) {
        return win32::InsertStrings(*message, strings);
      }
    }
    return std::nullopt;
  }

 private:
  std::map<std::string, std::vector<std::vector<std::uint8_t>>> tables_;
};

// Every type other than these three, 0 included, prints as Success.
const char* TypeName(std::uint16_t type) {
  switch (type) {
    case EVENTLOG_ERROR_TYPE:
      return "Error";
    case EVENTLOG_WARNING_TYPE:
      return "Warning";
    case EVENTLOG_INFORMATION_TYPE:
      return "Information";
    default:
      return "Success";
  }
}

std::string UtcTime(std::int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm fields{};
  gmtime_r(&time, &fields);
  char text[32];
  std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &fields);
  return text;
}

// What an event viewer shows for an event whose text it cannot find.
std::string UnfoundText(const LoggedEvent& event) {
  std::string text;
  for (const std::string& string : event.strings) text += (text.empty() ? "" : "\n") + string;
  return text;
}

// An event viewer shows the id's low 16 bits, without severity and facility.
unsigned ShownId(std::uint32_t event_id) { return event_id & 0xFFFFu; }

}  // namespace

void RunEventsCommand(const std::vector<std::string>& args) {
  // Any arguments other than exactly one --json throw a usage error.
  const bool json = !args.empty();
  if (json && (args.size() != 1 || args[0] != "--json")) {
    throw commandline::UsageError("events takes only --json");
  }
  std::size_t skipped = 0;
  const std::vector<LoggedEvent> events = ReadApplicationLog(skipped);
  MessageTables tables;
  // In JSON mode every event is collected first and the array is printed once at the end; message
  // is null where no text was found.
  nlohmann::json listed = nlohmann::json::array();
  for (const LoggedEvent& event : events) {
    const auto text = tables.Text(event);
    if (json) {
      listed.push_back({{"time", UtcTime(event.unix_seconds)},
                        {"type", TypeName(event.type)},
                        {"source", event.source},
                        {"event_id", ShownId(event.event_id)},
                        {"category", event.category},
                        {"strings", event.strings},
                        {"message", text ? nlohmann::json(ToUtf8(*text)) : nlohmann::json()}});
      continue;
    }
    // The id is shown by its low 16 bits, so 0x40000003 prints as event 3.
    std::printf("%s  %s  %s  event %u\n", UtcTime(event.unix_seconds).c_str(), TypeName(event.type),
                event.source.c_str(), ShownId(event.event_id));
    std::string body = text ? ToUtf8(*text) : UnfoundText(event);
    std::string line;
    // The appended newline flushes the last line; carriage returns are dropped and empty lines
    // skipped, so "a\r\n\r\nb" prints "  a" and "  b".
    for (const char c : body + "\n") {
      if (c == '\r') continue;
      if (c != '\n') {
        line += c;
        continue;
      }
      if (!line.empty()) std::printf("  %s\n", line.c_str());
      line.clear();
    }
  }
  if (json) std::printf("%s\n", listed.dump(2).c_str());
  // Damaged lines are reported on stderr only after all the output.
  if (skipped != 0) {
    std::fprintf(stderr, "vosk-host: %zu damaged line(s) of %s skipped\n", skipped,
                 ApplicationLogPath().c_str());
  }
}

}  // namespace vosk::vosk_host
