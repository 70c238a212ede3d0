// The trace log on Windows: "\VoskVss.log" at the root of the drive that
// SystemDrive names ("C:" when it cannot be read), opened in text mode for
// appending with sharing that denies nothing, once per line.
#include <share.h>

#include <cstdio>
#include <string>
#include <vector>

#include "provider/trace/provider_trace.h"
#include "vosk_platform.h"

namespace {

constexpr DWORD kGrowth = 100;

std::wstring SystemDrive() {
  std::vector<wchar_t> buffer(kGrowth);
  for (;;) {
    const DWORD length =
        ::GetEnvironmentVariableW(L"SystemDrive", buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return L"C:";
    if (length < buffer.size()) return std::wstring(buffer.data(), length);
    buffer.resize(buffer.size() + kGrowth);
  }
}

}  // namespace

void ProviderTraceWrite(const char* line) {
  try {
    const std::wstring path = SystemDrive() + L"\\VoskVss.log";
    if (FILE* file = ::_wfsopen(path.c_str(), L"at", _SH_DENYNO)) {
      std::fputs(line, file);
      std::fclose(file);
    }
  } catch (...) {
    // A line that cannot be written is dropped: tracing never fails the caller.
  }
}
