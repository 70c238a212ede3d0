/*
 * Builds each trace line from the scope, the separator and the formatted message in a fixed stack
 * buffer. It then either queues the line in the calling thread's hold or writes it at once. A
 * ScopedTraceHold points the thread-local list at its own vector; when it is destroyed, it clears
 * that pointer and then writes the queued lines in order.
 */
#include "provider/trace/provider_trace.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kLineSize = 256;
constexpr char kSeparator[] = ":: ";

// The lines of the thread's ScopedTraceHold, while one lives.
thread_local std::vector<std::string>* held_lines = nullptr;

}  // namespace

ScopedTraceHold::ScopedTraceHold() { held_lines = &lines_; }

ScopedTraceHold::~ScopedTraceHold() {
  held_lines = nullptr;
  for (const std::string& line : lines_) ProviderTraceWrite(line.c_str());
}

void ProviderTrace(const char* scope, const char* format, ...) {
  char line[kLineSize] = {};
  std::size_t used = strnlen(scope, kLineSize - 1);
  std::memcpy(line, scope, used);
  // Clamped so that a scope of 255 characters leaves a copy of zero bytes rather than a count that
  // wraps around.
  const std::size_t separator = std::min(sizeof kSeparator - 1, kLineSize - 1 - used);
  std::memcpy(line + used, kSeparator, separator);
  used += separator;
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line + used, kLineSize - used, format, arguments);
  va_end(arguments);
  line[kLineSize - 1] = '\0';
  if (held_lines != nullptr) {
    try {
      held_lines->emplace_back(line);
      return;
    } catch (const std::bad_alloc&) {
      // Written now rather than lost.
    }
  }
  ProviderTraceWrite(line);
}
