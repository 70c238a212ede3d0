/*
 * Keeps a per-thread chain of CallEvents through current_call: each one remembers the CallEvents
 * it replaced and restores it when destroyed, so notes always reach the innermost call.
 * NoteFailure keeps only the first failure, and NoteWarning appends. Report runs after the call
 * has returned and writes each warning, then, on failure, one failure event, through an event
 * source registered only for that report.
 */
#include "provider/snapshot/provider_events.h"

#include <cstring>

#include "provider/snapshot/provider_messages.h"

namespace vosk::provider {
namespace {

thread_local CallEvents* current_call = nullptr;

// Deregisters the source when the report is done.
class EventSource {
 public:
  explicit EventSource(const std::wstring& name)
      : handle_(RegisterEventSourceW(nullptr, name.c_str())) {}
  ~EventSource() {
    if (handle_ != nullptr) DeregisterEventSource(handle_);
  }
  EventSource(const EventSource&) = delete;
  EventSource& operator=(const EventSource&) = delete;

  void Report(DWORD message, const std::vector<std::wstring>& strings) const {
    if (handle_ == nullptr) return;
    std::vector<LPCWSTR> pointers;
    for (const std::wstring& string : strings) pointers.push_back(string.c_str());
    (void)ReportEventW(handle_, TypeOf(message), 0, message, nullptr,
                       static_cast<WORD>(pointers.size()), 0, pointers.data(), nullptr);
  }

 private:
  // The event type follows the message's severity bits.
  static WORD TypeOf(DWORD message) {
    // The top two bits of the message id are its severity; for example, an id starting with 0xC
    // gives 3, which is the error severity.
    switch (message >> 30) {
      case STATUS_SEVERITY_ERROR:
        return EVENTLOG_ERROR_TYPE;
      case STATUS_SEVERITY_WARNING:
        return EVENTLOG_WARNING_TYPE;
      default:
        return EVENTLOG_INFORMATION_TYPE;
    }
  }

  HANDLE handle_;
};

std::wstring MethodName(const char* method) {
  // Each char is widened by its value, so only ASCII method names come out as written.
  return std::wstring(method, method + std::strlen(method));
}

}  // namespace

std::wstring HexText(std::uint64_t value, int digits) {
  std::wstring text(static_cast<std::size_t>(digits), L'0');
  // Digits are filled from the right, and the loop stops once the value runs out, leaving leading
  // zeros: HexText(0x2A, 4) gives "002A". Digits beyond `digits` are dropped.
  for (int i = digits - 1; i >= 0 && value != 0; --i, value >>= 4) {
    text[static_cast<std::size_t>(i)] = L"0123456789ABCDEF"[value & 0xF];
  }
  return text;
}

CallEvents::CallEvents() : outer_(current_call) { current_call = this; }

CallEvents::~CallEvents() { current_call = outer_; }

void CallEvents::Report(const std::wstring& source, const char* method, HRESULT result) noexcept {
  try {
    // A successful call with no warnings registers no event source at all.
    if (warnings_.empty() && SUCCEEDED(result)) return;
    const EventSource log(source);
    const std::wstring name = MethodName(method);
    for (const Warning& warning : warnings_) {
      std::vector<std::wstring> strings{name};
      strings.insert(strings.end(), warning.strings.begin(), warning.strings.end());
      log.Report(warning.message, strings);
    }
    if (SUCCEEDED(result)) return;
    // An unnoted failure is reported as out of memory for E_OUTOFMEMORY, or otherwise as a failed
    // call, with no array or LUN.
    Failure failure = failure_.value_or(
        Failure{result == E_OUTOFMEMORY ? MSG_OUT_OF_MEMORY : MSG_CALL_FAILED, {}, {}});
    // The strings are the method name, the array id (16 digits) or "-", the LUN (8 digits) or "-",
    // and the result as 0x plus 8 digits.
    log.Report(failure.message, {name, failure.system ? HexText(*failure.system, 16) : L"-",
                                 failure.lun ? HexText(*failure.lun, 8) : L"-",
                                 L"0x" + HexText(static_cast<std::uint32_t>(result), 8)});
  } catch (...) {
    // An event that cannot be made is lost; the call's result stands.
  }
}

void NoteFailure(DWORD message, std::optional<std::uint64_t> system,
                 std::optional<std::uint32_t> lun) {
  // A later note never replaces the first one, and with no call running on the thread the note is
  // dropped.
  if (current_call != nullptr && !current_call->failure_) {
    current_call->failure_ = CallEvents::Failure{message, system, lun};
  }
}

void NoteWarning(DWORD message, std::vector<std::wstring> strings) {
  if (current_call != nullptr) {
    current_call->warnings_.push_back(CallEvents::Warning{message, std::move(strings)});
  }
}

}  // namespace vosk::provider
