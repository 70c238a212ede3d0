/*
 * Keeps the process-wide table that maps handle numbers to their objects, under one mutex.
 * AddHandle hands out numbers, Find looks one up, and RemoveIf takes one out only when the
 * caller's type test accepts the object.
 */
#include "win32/handles.h"

#include <map>

namespace vosk::win32 {
namespace {

std::mutex table_mutex;
// Handles are numbers, never addresses, so that a closed one is not soon
// given out again.
std::map<std::uintptr_t, std::shared_ptr<HandleObject>> table;  // GUARDED_BY(table_mutex)
std::uintptr_t next_handle = 0x100;                              // GUARDED_BY(table_mutex)

}  // namespace

HANDLE AddHandle(std::shared_ptr<HandleObject> object) {
  std::lock_guard guard(table_mutex);
  const std::uintptr_t handle = next_handle;
  // Numbers rise by 4 from 0x100 and are not reused, e.g. 0x100, 0x104, 0x108.
  next_handle += 4;
  table.emplace(handle, std::move(object));
  return reinterpret_cast<HANDLE>(handle);
}

namespace handle_table {

std::shared_ptr<HandleObject> Find(HANDLE handle) {
  std::lock_guard guard(table_mutex);
  const auto found = table.find(reinterpret_cast<std::uintptr_t>(handle));
  // Returns a shared copy, so the object outlives a concurrent removal until this caller drops it.
  return found == table.end() ? nullptr : found->second;
}

std::shared_ptr<HandleObject> RemoveIf(HANDLE handle, bool (*matches)(const HandleObject&)) {
  std::lock_guard guard(table_mutex);
  const auto found = table.find(reinterpret_cast<std::uintptr_t>(handle));
  // The test and the erase happen under the same lock, so closing with the wrong call leaves the
  // handle live.
  if (found == table.end() || !matches(*found->second)) return nullptr;
  std::shared_ptr<HandleObject> object = std::move(found->second);
  table.erase(found);
  return object;
}

}  // namespace handle_table
}  // namespace vosk::win32
