// The replaced global allocation operators behind ScopedNewFailure. Every
// form allocates with malloc and releases with free, so the sanitizers see
// matching pairs; the aligned forms are left to the library.
#include "testing/failing_new.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> failing{false};
std::atomic<int> refused{0};

void* Allocate(std::size_t size) {
  if (failing.load()) {
    refused.fetch_add(1);
    return nullptr;
  }
  return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* block = Allocate(size)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace vosk::testing {

ScopedNewFailure::ScopedNewFailure() {
  refused.store(0);
  failing.store(true);
}

ScopedNewFailure::~ScopedNewFailure() { failing.store(false); }

int ScopedNewFailure::failures() const { return refused.load(); }

}  // namespace vosk::testing
