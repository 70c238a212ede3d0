/*
 * Writes diagnostic lines to the debugger output and, when a mirror is set, hands each one to that
 * callback as well. Each ScopeTrace links itself onto a thread-local chain through innermost when
 * built and unlinks itself when destroyed, so CurrentFunction and CallingFunction read the top two
 * entries of that chain. PrintAt formats the message, wraps it with the operation, the file name
 * and the line, and passes the result to Print, which does the single write.
 */
#include "client/engine/trace.h"

#include <cstdarg>

#include "client/engine/hresult_error.h"

namespace vosk::client {

std::atomic<bool> traceEnabled{false};

namespace {

// The top of this thread's chain of open ScopeTraces; each entry links to the one it shadowed
// through outer_.
thread_local const ScopeTrace* innermost = nullptr;
std::atomic<void (*)(const wchar_t*)> mirrored{nullptr};

// A text that did not fit is kept cut; any other failure of the formatter
// leaves nothing worth writing.
void ThrowUnlessFormatted(HRESULT hr) {
  if (FAILED(hr) && hr != STRSAFE_E_INSUFFICIENT_BUFFER) throw HResultError(hr);
}

// Copies each byte into one wide character, so only ASCII file names come out unchanged.
std::wstring Widen(std::string_view text) { return std::wstring(text.begin(), text.end()); }

std::wstring_view AfterLastBackslash(std::wstring_view file) {
  const std::size_t backslash = file.rfind(L'\\');
  return backslash == std::wstring_view::npos ? file : file.substr(backslash + 1);
}

}  // namespace

ScopeTrace::ScopeTrace(std::string_view file, int line, std::wstring_view function)
    : file_(file), line_(line), function_(function), outer_(innermost) {
  PrintAt(file_, line_, function_, L"ENTER %ls", function_.c_str());
  // Linked only after the ENTER line: if formatting throws, the destructor never runs, so
  // innermost must not yet point at this object.
  innermost = this;
}

ScopeTrace::~ScopeTrace() {
  // Unlinked first, so the chain is restored even when the EXIT line cannot be made.
  innermost = outer_;
  try {
    PrintAt(file_, line_, function_, L"EXIT %ls", function_.c_str());
  } catch (const HResultError&) {
    // The operation is over; a line that cannot be made is not worth more.
  }
}

void ScopeTrace::Print(const wchar_t* format, ...) {
  wchar_t line[kTraceLineCapacity];
  va_list arguments;
  va_start(arguments, format);
  const HRESULT hr = StringCchVPrintfW(line, kTraceLineCapacity, format, arguments);
  va_end(arguments);
  ThrowUnlessFormatted(hr);
  OutputDebugStringW(line);
  if (const auto mirror = mirrored.load(std::memory_order_relaxed)) mirror(line);
}

void ScopeTrace::PrintAt(std::string_view file, int line, std::wstring_view function,
                         const wchar_t* format, ...) {
  // The flag gates only located lines; Print itself always writes.
  if (!traceEnabled.load(std::memory_order_relaxed)) return;
  wchar_t message[kTraceLineCapacity];
  va_list arguments;
  va_start(arguments, format);
  const HRESULT hr = StringCchVPrintfW(message, kTraceLineCapacity, format, arguments);
  va_end(arguments);
  ThrowUnlessFormatted(hr);
  const std::wstring wide_file = Widen(file);
  Print(L"[%ls @ %ls:%4d] %ls\n", std::wstring(function).c_str(),
        std::wstring(AfterLastBackslash(wide_file)).c_str(), line, message);
}

void ScopeTrace::SetMirror(void (*mirror)(const wchar_t* text)) { mirrored.store(mirror); }

std::wstring_view ScopeTrace::CurrentFunction() {
  // The view refers to the function_ of a live ScopeTrace, so it is valid only while that object
  // exists.
  return innermost == nullptr ? std::wstring_view() : std::wstring_view(innermost->function_);
}

std::wstring_view ScopeTrace::CallingFunction() {
  return innermost == nullptr || innermost->outer_ == nullptr
             ? std::wstring_view()
             : std::wstring_view(innermost->outer_->function_);
}

}  // namespace vosk::client
