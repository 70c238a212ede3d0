// The kernel objects behind the HANDLEs the file calls give out: an open
// file or a directory search. A HANDLE is looked up in a table before use,
// so a stale or foreign one fails with ERROR_INVALID_HANDLE instead of
// reaching freed memory; a handle closed while another thread uses it stays
// alive until that use ends. Thread-safe.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "base/unique_fd.h"
#include "vosk_platform.h"

namespace vosk::win32 {

struct HandleObject {
  virtual ~HandleObject() = default;
};

struct OpenFile final : HandleObject {
  UniqueFd fd;
};

struct DirectorySearch final : HandleObject {
  std::mutex mutex;
  std::vector<WIN32_FIND_DATAW> entries;  // GUARDED_BY(mutex)
  std::size_t next = 0;                   // GUARDED_BY(mutex)
};

HANDLE AddHandle(std::shared_ptr<HandleObject> object);

// The live object of `handle`, or nullptr (last error ERROR_INVALID_HANDLE)
// when it is not a live handle, or not one of type T.
template <typename T>
std::shared_ptr<T> FindHandle(HANDLE handle);

// Takes a live handle of type T out of the table: true, or false (last
// error ERROR_INVALID_HANDLE).
template <typename T>
bool RemoveHandle(HANDLE handle);

namespace handle_table {
std::shared_ptr<HandleObject> Find(HANDLE handle);
std::shared_ptr<HandleObject> RemoveIf(HANDLE handle, bool (*matches)(const HandleObject&));
}  // namespace handle_table

template <typename T>
std::shared_ptr<T> FindHandle(HANDLE handle) {
  auto object = std::dynamic_pointer_cast<T>(handle_table::Find(handle));
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

template <typename T>
bool RemoveHandle(HANDLE handle) {
  const auto removed = handle_table::RemoveIf(
      handle, [](const HandleObject& object) { return dynamic_cast<const T*>(&object) != nullptr; });
  if (!removed) SetLastError(ERROR_INVALID_HANDLE);
  return removed != nullptr;
}

}  // namespace vosk::win32
