// The provider's trace log: one line per event, "<scope>:: <message>",
// appended to "VoskVss.log" at the root of the system drive. Compiled in only
// where the build setting PROVIDER_TRACE is on; elsewhere TRACE_LINE calls
// vanish with their arguments, and neither the routine, the file name nor
// the environment lookup is linked in. Thread-safe: each line is one open,
// one write and one close, with sharing that lets other processes append.
#pragma once

#include <string>
#include <vector>

// Formats one line into a 256-byte buffer (cut to 255 characters, which then
// lack their line end) and writes it. Never fails towards the caller.
void ProviderTrace(const char* scope, const char* format, ...)
    __attribute__((format(gnu_printf, 2, 3)));

// Appends one finished line to the log file, byte for byte, each "\n" as
// carriage return and line feed; drops it when the file cannot be opened.
void ProviderTraceWrite(const char* line);

// While one lives, the lines its thread traces are kept in memory, and
// written in order, as they would have been, when it goes: for the time VSS
// holds the volumes' writes, when the provider may start no I/O. Holds do
// not nest. A line that finds no room in memory is written at once.
class ScopedTraceHold {
 public:
  ScopedTraceHold();
  ~ScopedTraceHold();
  ScopedTraceHold(const ScopedTraceHold&) = delete;
  ScopedTraceHold& operator=(const ScopedTraceHold&) = delete;

 private:
  std::vector<std::string> lines_;
};

#ifdef PROVIDER_TRACE
#define TRACE_LINE(scope, ...) ProviderTrace(scope, __VA_ARGS__)
#define HOLD_TRACE_LINES() const ScopedTraceHold trace_lines_held
#else
#define TRACE_LINE(scope, ...) ((void)0)
#define HOLD_TRACE_LINES() ((void)0)
#endif
