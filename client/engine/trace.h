// The client's diagnostic lines. Everything goes to the debugger output
// (OutputDebugStringW), one write per text; there is no console and no log
// of the client's own.
//
// ScopeTrace marks one operation: "ENTER" when it starts and "EXIT" on every
// way out. Located lines name the innermost operation of the calling
// thread, the source file (after its last backslash) and the line.
//
// Threading: any thread. `traceEnabled` is set once, before any worker
// starts; each thread keeps its own chain of open operations.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "vosk_platform.h"

namespace vosk::client {

// When false, ENTER/EXIT and located lines are left out; Print always
// writes.
extern std::atomic<bool> traceEnabled;

// The size of the buffer every line is formatted into; a longer line is
// cut at one character less.
inline constexpr std::size_t kTraceLineCapacity = 4096;

class ScopeTrace {
 public:
  // `file` as the build gives it (__FILE__).
  ScopeTrace(std::string_view file, int line, std::wstring_view function);
  ~ScopeTrace();
  ScopeTrace(const ScopeTrace&) = delete;
  ScopeTrace& operator=(const ScopeTrace&) = delete;

  // Formats one text and writes it whatever traceEnabled says; a line ends
  // only where the format has "\n". Wide texts are %ls. Raises
  // HResultError when the formatter fails other than by running out of
  // room.
  static void Print(const wchar_t* format, ...);

  // When traceEnabled: the message as "[operation @ file:line] message\n".
  static void PrintAt(std::string_view file, int line, std::wstring_view function,
                      const wchar_t* format, ...);

  // The operation of the innermost ScopeTrace alive on this thread; empty
  // outside any.
  static std::wstring_view CurrentFunction();
  // The operation that opened the innermost one; empty when there is none.
  static std::wstring_view CallingFunction();

  // Also hands every written text to `mirror` (nullptr: no longer), for a
  // front whose operator watches the trace, such as a terminal. Set before
  // any operation runs.
  static void SetMirror(void (*mirror)(const wchar_t* text));

 private:
  std::string file_;
  int line_;
  std::wstring function_;
  const ScopeTrace* outer_;
};

}  // namespace vosk::client

// The operation's tracer, named after the operation.
#define VOSK_SCOPE_TRACE(function) \
  const ::vosk::client::ScopeTrace vosk_scope_trace_(__FILE__, __LINE__, function)

// A located line at this place in the current operation.
#define VOSK_TRACE_AT(...)                                \
  ::vosk::client::ScopeTrace::PrintAt(__FILE__, __LINE__, \
                                      ::vosk::client::ScopeTrace::CurrentFunction(), __VA_ARGS__)
