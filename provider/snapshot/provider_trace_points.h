// How the provider writes its trace lines: under the scope "CVoskProvider::"
// and the operation's name. PTRACE lines belong to both traced builds;
// PTRACE_FULL lines only to the build with the full set (PROVIDER_TRACE_FULL).
// In the untraced builds both vanish with their arguments.
#pragma once

#include "provider/module/provider_trace.h"

#define PTRACE(operation, ...) TRACE_LINE("CVoskProvider::" operation, __VA_ARGS__)

#ifdef PROVIDER_TRACE_FULL
#define PTRACE_FULL(operation, ...) PTRACE(operation, __VA_ARGS__)
#else
#define PTRACE_FULL(operation, ...) ((void)0)
#endif

// The two halves of a 64-bit system id, for "%x%08x".
#define SYSTEM_ID_HALVES(id) \
  static_cast<unsigned>((id) >> 32), static_cast<unsigned>((id)&0xFFFFFFFFu)
