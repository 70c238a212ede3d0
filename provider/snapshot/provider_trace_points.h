// How the provider writes its trace lines: under the scope "CVoskProvider::"
// and the operation's name. PTRACE lines belong to both traced builds;
// PTRACE_FULL lines only to the build with the full set (PROVIDER_TRACE_FULL);
// PTRACE_WORDED lines to both, in the wording of each set, given as a
// parenthesised format with its arguments:
//   PTRACE_WORDED("Op", ("failed, error code %u\n", code), ("failed\n"));
// TRACE_FULL and TRACE_WORDED are the same for a scope known only at run
// time. In the untraced builds every form vanishes with its arguments.
#pragma once

#include "provider/trace/provider_trace.h"

#define TRACE_FORMAT_AND_ARGUMENTS(...) __VA_ARGS__

#ifdef PROVIDER_TRACE_FULL
#define TRACE_FULL(scope, ...) TRACE_LINE(scope, __VA_ARGS__)
#define TRACE_WORDED(scope, full, reduced) TRACE_LINE(scope, TRACE_FORMAT_AND_ARGUMENTS full)
#else
#define TRACE_FULL(scope, ...) ((void)0)
#define TRACE_WORDED(scope, full, reduced) TRACE_LINE(scope, TRACE_FORMAT_AND_ARGUMENTS reduced)
#endif

#define PTRACE(operation, ...) TRACE_LINE("CVoskProvider::" operation, __VA_ARGS__)
#define PTRACE_FULL(operation, ...) TRACE_FULL("CVoskProvider::" operation, __VA_ARGS__)
#define PTRACE_WORDED(operation, full, reduced) \
  TRACE_WORDED("CVoskProvider::" operation, full, reduced)

// A name field of a property record, for "%.*s": the array's text is read
// only within its field.
#define FIELD_TEXT(record, offset, size)                                                 \
  static_cast<int>(strnlen(reinterpret_cast<const char*>((record) + (offset)), (size))), \
      reinterpret_cast<const char*>((record) + (offset))

// The two halves of a 64-bit system id, for "%x%08x".
#define SYSTEM_ID_HALVES(id) \
  static_cast<unsigned>((id) >> 32), static_cast<unsigned>((id)&0xFFFFFFFFu)
