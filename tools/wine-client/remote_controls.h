// Common controls of another process, read and driven through their own
// messages. Those messages carry pointers that the system does not carry
// across processes, so each record and text buffer they point to is placed
// in the client's memory, and read back from there.
//
// Threading: the driver's one thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "vosk_platform.h"

namespace vosk::wineclient {

// A block of the client process's memory, freed with its owner.
class RemoteMemory {
 public:
  RemoteMemory(HANDLE process, size_t size);
  RemoteMemory(const RemoteMemory&) = delete;
  RemoteMemory& operator=(const RemoteMemory&) = delete;
  ~RemoteMemory();

  bool Valid() const { return m_address != nullptr; }
  // The address in the client's memory of the byte at `offset`.
  LPARAM At(size_t offset) const { return reinterpret_cast<LPARAM>(m_address) + offset; }
  [[nodiscard]] bool Write(size_t offset, const void* data, size_t size);
  [[nodiscard]] bool Read(size_t offset, void* data, size_t size) const;

 private:
  HANDLE m_process;
  void* m_address;
};

class RemoteListView {
 public:
  RemoteListView(HWND list, HANDLE process) : m_list(list), m_process(process) {}

  int ItemCount() const;
  std::optional<std::wstring> ItemText(int item, int subItem) const;
  // The headings of the report columns, in their order.
  std::optional<std::vector<std::wstring>> ColumnHeadings() const;
  // The first selected row, -1 when none is.
  int SelectedItem() const;
  // As LVM_SETITEMSTATE: item -1 changes every row.
  [[nodiscard]] bool SetItemState(int item, UINT state, UINT mask);

 private:
  HWND m_list;
  HANDLE m_process;
};

// The date-time picker's time, nullopt when it holds none or cannot be read.
std::optional<SYSTEMTIME> RemoteTimePickerTime(HWND picker, HANDLE process);

}  // namespace vosk::wineclient
