// The event log calls over the Application log file of the state root
// (base/event_log_file.h). A source handle only names the source: Windows
// takes any name, registered or not, and the log keeps what the reporter
// gave; the message file is looked up only by whoever reads the log.
#include <chrono>
#include <cwchar>
#include <string>

#include "base/event_log_file.h"
#include "base/utf16.h"
#include "vosk_platform.h"
#include "win32/buffer_copy.h"
#include "win32/handles.h"

namespace {

using vosk::win32::Fail;

// The longest insertion string the log takes, in characters.
constexpr std::size_t kMaxInsertionString = 31839;

struct EventSource final : vosk::win32::HandleObject {
  std::string name;
};

bool IsEventType(WORD type) {
  return type == EVENTLOG_SUCCESS || type == EVENTLOG_ERROR_TYPE || type == EVENTLOG_WARNING_TYPE ||
         type == EVENTLOG_INFORMATION_TYPE;
}

}  // namespace

HANDLE RegisterEventSourceW(LPCWSTR server, LPCWSTR source) {
  // Another computer's log is out of the stand-ins' reach.
  if ((server != nullptr && *server != L'\0') || source == nullptr) {
    return Fail(ERROR_INVALID_PARAMETER, static_cast<HANDLE>(nullptr));
  }
  try {
    auto object = std::make_shared<EventSource>();
    object->name = vosk::ToUtf8(source);
    return vosk::win32::AddHandle(std::move(object));
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY, static_cast<HANDLE>(nullptr));
  }
}

BOOL ReportEventW(HANDLE log, WORD type, WORD category, DWORD event_id, PSID, WORD string_count,
                  DWORD, LPCWSTR* strings, LPVOID) {
  const auto source = vosk::win32::FindHandle<EventSource>(log);
  if (!source) return FALSE;
  if (!IsEventType(type) || (string_count > 0 && strings == nullptr)) {
    return Fail(ERROR_INVALID_PARAMETER, FALSE);
  }
  for (WORD i = 0; i < string_count; ++i) {
    if (strings[i] != nullptr && std::wcslen(strings[i]) > kMaxInsertionString) {
      return Fail(ERROR_INVALID_PARAMETER, FALSE);
    }
  }
  try {
    vosk::LoggedEvent event;
    event.unix_seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    event.source = source->name;
    event.type = type;
    event.category = category;
    event.event_id = event_id;
    for (WORD i = 0; i < string_count; ++i) {
      event.strings.push_back(strings[i] != nullptr ? vosk::ToUtf8(strings[i]) : std::string());
    }
    vosk::AppendToApplicationLog(event);
    return TRUE;
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY, FALSE);
  } catch (const std::exception&) {
    return Fail(ERROR_WRITE_FAULT, FALSE);
  }
}

BOOL DeregisterEventSource(HANDLE log) { return vosk::win32::RemoveHandle<EventSource>(log); }
