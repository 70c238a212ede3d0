#include "provider/trace/provider_trace.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t kLineSize = 256;
constexpr char kSeparator[] = ":: ";

}  // namespace

void ProviderTrace(const char* scope, const char* format, ...) {
  char line[kLineSize] = {};
  std::size_t used = strnlen(scope, kLineSize - 1);
  std::memcpy(line, scope, used);
  const std::size_t separator = std::min(sizeof kSeparator - 1, kLineSize - 1 - used);
  std::memcpy(line + used, kSeparator, separator);
  used += separator;
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line + used, kLineSize - used, format, arguments);
  va_end(arguments);
  line[kLineSize - 1] = '\0';
  ProviderTraceWrite(line);
}
