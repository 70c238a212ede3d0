/*
 * Implements RemoteMemory as memory allocated in the client with VirtualAllocEx and copied with
 * WriteProcessMemory and ReadProcessMemory, so the process handle needs the rights those calls
 * require. Each list-view query allocates a fresh block, writes its request record at offset 0
 * with the text pointer aimed at kTextOffset of the same block, sends the message through Ask with
 * the block's remote address, and reads the result back. The block is freed when it goes out of
 * scope, after that read.
 */
#include "remote_controls.h"

#include "process_windows.h"

namespace vosk::wineclient {
namespace {

// Longer texts than any heading or volume root the client shows.
constexpr int kTextChars = 512;
// A block holds one record, then the text buffer it points to.
constexpr size_t kTextOffset = 256;
// Keeps either record from running into the text buffer that follows it.
static_assert(sizeof(LVITEMW) <= kTextOffset && sizeof(LVCOLUMNW) <= kTextOffset);
// 256 + 512 × 2 = 1280 bytes.
constexpr size_t kBlockSize = kTextOffset + kTextChars * sizeof(wchar_t);

// Reads all 512 characters and cuts at the first null, so "No." gives 3 characters; with no null
// it keeps 511.
std::optional<std::wstring> ReadText(const RemoteMemory& block) {
  std::wstring text(kTextChars, L'\0');
  if (!block.Read(kTextOffset, text.data(), text.size() * sizeof(wchar_t))) return std::nullopt;
  text.resize(text.find(L'\0') == std::wstring::npos ? text.size() - 1 : text.find(L'\0'));
  return text;
}

}  // namespace

// A failed allocation leaves the address null, so Valid is false and the destructor frees nothing.
RemoteMemory::RemoteMemory(HANDLE process, size_t size)
    : m_process(process),
      m_address(VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)) {}

RemoteMemory::~RemoteMemory() {
  if (m_address != nullptr) VirtualFreeEx(m_process, m_address, 0, MEM_RELEASE);
}

// True only when every byte was copied; offset plus size must stay within the size the block was
// made with.
bool RemoteMemory::Write(size_t offset, const void* data, size_t size) {
  SIZE_T written = 0;
  return WriteProcessMemory(m_process, static_cast<char*>(m_address) + offset, data, size,
                            &written) &&
         written == size;
}

bool RemoteMemory::Read(size_t offset, void* data, size_t size) const {
  SIZE_T read = 0;
  return ReadProcessMemory(m_process, static_cast<const char*>(m_address) + offset, data, size,
                           &read) &&
         read == size;
}

int RemoteListView::ItemCount() const {
  return static_cast<int>(Ask(m_list, LVM_GETITEMCOUNT, 0, 0).value_or(0));
}

// The null written at kTextOffset makes an answer that copies no text read back as empty. `!Ask`
// tests only whether an answer came, so a returned length of 0 still counts as read.
std::optional<std::wstring> RemoteListView::ItemText(int item, int subItem) const {
  RemoteMemory block(m_process, kBlockSize);
  LVITEMW request{};
  request.iSubItem = subItem;
  request.pszText = reinterpret_cast<LPWSTR>(block.At(kTextOffset));
  request.cchTextMax = kTextChars;
  const wchar_t none = L'\0';
  if (!block.Valid() || !block.Write(0, &request, sizeof(request)) ||
      !block.Write(kTextOffset, &none, sizeof(none))) {
    return std::nullopt;
  }
  if (!Ask(m_list, LVM_GETITEMTEXTW, static_cast<WPARAM>(item), block.At(0))) return std::nullopt;
  return ReadText(block);
}

// No header, or no answer about it, gives a count of 0 and an empty list rather than nullopt. The
// one block is reused, with the record rewritten for each column, and any failed column fails the
// whole result.
std::optional<std::vector<std::wstring>> RemoteListView::ColumnHeadings() const {
  const auto header = reinterpret_cast<HWND>(Ask(m_list, LVM_GETHEADER, 0, 0).value_or(0));
  const int count =
      header != nullptr ? static_cast<int>(Ask(header, HDM_GETITEMCOUNT, 0, 0).value_or(0)) : 0;
  RemoteMemory block(m_process, kBlockSize);
  if (!block.Valid()) return std::nullopt;
  std::vector<std::wstring> headings;
  for (int column = 0; column < count; ++column) {
    LVCOLUMNW request{};
    request.mask = LVCF_TEXT;
    request.pszText = reinterpret_cast<LPWSTR>(block.At(kTextOffset));
    request.cchTextMax = kTextChars;
    if (!block.Write(0, &request, sizeof(request)) ||
        Ask(m_list, LVM_GETCOLUMNW, static_cast<WPARAM>(column), block.At(0)).value_or(FALSE) ==
            FALSE) {
      return std::nullopt;
    }
    std::optional<std::wstring> text = ReadText(block);
    if (!text) return std::nullopt;
    headings.push_back(std::move(*text));
  }
  return headings;
}

// Starting at -1 searches from the first row; no answer gives -1, the same as no selection.
int RemoteListView::SelectedItem() const {
  return static_cast<int>(
      Ask(m_list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), MAKELPARAM(LVNI_SELECTED, 0))
          .value_or(-1));
}

bool RemoteListView::SetItemState(int item, UINT state, UINT mask) {
  // Sized for the record alone, since a state change carries no text.
  RemoteMemory block(m_process, sizeof(LVITEMW));
  LVITEMW request{};
  request.state = state;
  request.stateMask = mask;
  return block.Valid() && block.Write(0, &request, sizeof(request)) &&
         Ask(m_list, LVM_SETITEMSTATE, static_cast<WPARAM>(item), block.At(0)).value_or(FALSE) !=
             FALSE;
}

std::optional<SYSTEMTIME> RemoteTimePickerTime(HWND picker, HANDLE process) {
  RemoteMemory block(process, sizeof(SYSTEMTIME));
  SYSTEMTIME time{};
  if (!block.Valid() ||
      Ask(picker, DTM_GETSYSTEMTIME, 0, block.At(0)).value_or(GDT_ERROR) != GDT_VALID ||
      !block.Read(0, &time, sizeof(time))) {
    return std::nullopt;
  }
  return time;
}

}  // namespace vosk::wineclient
