// The COM task allocator and system strings. A BSTR is laid out as on
// Windows: a 32-bit byte length just before the characters, and a
// terminating null after them.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "com/task_allocator_faults.h"
#include "vosk_platform.h"

namespace {

// Size of the length prefix stored ahead of each BSTR's characters.
constexpr std::size_t kPrefix = sizeof(std::uint32_t);

// Allocations still allowed before the allocator fails; negative: no limit.
std::atomic<int> allowed{-1};
// Refusals since the last ScopedTaskAllocatorFailure was made; its destructor leaves the count for
// reading.
std::atomic<int> refused{0};

// Takes one allowance atomically: with `allowed` at 2, two calls succeed and bring it to 0, and
// the third is refused and counted. A failed compare_exchange_weak reloads `left`, so the loop
// retries against the current value; a negative value allows everything.
bool MayAllocate() {
  int left = allowed.load();
  while (left >= 0) {
    if (left == 0) {
      ++refused;
      return false;
    }
    if (allowed.compare_exchange_weak(left, left - 1)) return true;
  }
  return true;
}

}  // namespace

namespace vosk::com {

ScopedTaskAllocatorFailure::ScopedTaskAllocatorFailure(int successes) {
  // `refused` is cleared before the limit is set, so failures() counts only this object's
  // refusals.
  refused.store(0);
  allowed.store(successes);
}

ScopedTaskAllocatorFailure::~ScopedTaskAllocatorFailure() { allowed.store(-1); }

int ScopedTaskAllocatorFailure::failures() const { return refused.load(); }

}  // namespace vosk::com

extern "C" {

// A zero-byte request still gets a one-byte block, so the result is not null.
LPVOID CoTaskMemAlloc(SIZE_T cb) { return MayAllocate() ? std::malloc(cb == 0 ? 1 : cb) : nullptr; }

LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb) {
  // A refused reallocation returns null without calling realloc, so `pv` stays allocated.
  return MayAllocate() ? std::realloc(pv, cb == 0 ? 1 : cb) : nullptr;
}

void CoTaskMemFree(LPVOID pv) { std::free(pv); }

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
  const std::size_t bytes = std::size_t{ui} * sizeof(OLECHAR);
  // Keeps the byte length plus the terminator within the 32-bit prefix.
  if (bytes > 0xFFFFFFFFu - sizeof(OLECHAR)) return nullptr;
  // Taken from malloc, not through MayAllocate, so injected allocator failures never reach BSTRs.
  auto* block = static_cast<std::uint8_t*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR)));
  if (block == nullptr) return nullptr;
  const auto length = static_cast<std::uint32_t>(bytes);
  std::memcpy(block, &length, kPrefix);
  auto* text = reinterpret_cast<OLECHAR*>(block + kPrefix);
  if (strIn != nullptr) {
    std::memcpy(text, strIn, bytes);
  } else {
    std::memset(text, 0, bytes);
  }
  // The terminator goes after the counted characters, even when the text holds zeros of its own.
  text[ui] = L'\0';
  // Callers get the characters; the prefix sits kPrefix bytes before them.
  return text;
}

BSTR SysAllocString(const OLECHAR* psz) {
  if (psz == nullptr) return nullptr;
  std::size_t length = 0;
  while (psz[length] != L'\0') ++length;
  // Counts only up to the first null: {a, 0, b} gives length 1.
  return SysAllocStringLen(psz, static_cast<UINT>(length));
}

void SysFreeString(BSTR bstrString) {
  // Steps back over the prefix to free the block malloc returned.
  if (bstrString != nullptr) std::free(reinterpret_cast<std::uint8_t*>(bstrString) - kPrefix);
}

UINT SysStringLen(BSTR pbstr) {
  if (pbstr == nullptr) return 0;
  std::uint32_t length = 0;
  std::memcpy(&length, reinterpret_cast<std::uint8_t*>(pbstr) - kPrefix, kPrefix);
  // The prefix holds bytes; dividing by the character size gives characters.
  return length / sizeof(OLECHAR);
}

}  // extern "C"
