/*
 * Each call becomes one LVM_ message sent to the control's window through Send. Text and
 * attributes travel in LVCOLUMNW or LVITEMW records on the stack, which last only while the
 * message is handled. Text is first copied into a local wstring, because the records take a
 * non-const pointer. Reads that find no row fall back to a zeroed record, so ItemData and
 * ItemImage answer 0 for a row that does not exist.
 */
#include "ui/win32/win32_list_view.h"

#include <vector>

namespace vosk::ui {

void Win32ListView::SetSmallImages(const ImageListSource& images) {
  UniqueImageList made(ImageList_LoadImageW(m_module, MAKEINTRESOURCEW(images.bitmapId),
                                            images.imageWidth, images.grow, images.maskColour,
                                            IMAGE_BITMAP, LR_CREATEDIBSECTION));
  // A failed load leaves the control, and the list it draws with, as they were.
  if (!made) return;
  const LONG_PTR style = GetWindowLongPtrW(m_window, GWL_STYLE);
  // The style is set before the list is handed over, so the control never destroys a list
  // m_smallImages owns; without it both would free the same handle.
  if ((style & LVS_SHAREIMAGELISTS) == 0) {
    SetWindowLongPtrW(m_window, GWL_STYLE, style | LVS_SHAREIMAGELISTS);
  }
  Send(LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(made.get()));
  // The old list is released only once the control no longer draws with it.
  m_smallImages = std::move(made);
}

DWORD Win32ListView::ExtendedStyle() const {
  return static_cast<DWORD>(Send(LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
}

void Win32ListView::SetExtendedStyle(DWORD exStyle) {
  Send(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(exStyle));
}

void Win32ListView::InsertColumn(int index, const ListColumn& column) {
  // Copied because pszText takes a non-const pointer; the copy lives until the message returns.
  std::wstring heading = column.heading;
  LVCOLUMNW lvc{};
  lvc.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
  lvc.fmt = column.format;
  lvc.cx = column.widthPixels;
  lvc.pszText = heading.data();
  // The column shows the sub-item whose number is its position, so a column inserted at 2 shows
  // sub-item 2.
  lvc.iSubItem = index;
  Send(LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&lvc));
}

int Win32ListView::ColumnCount() const {
  // The list view has no message that counts its columns, so the header control's item count is
  // used, and a view with no header answers 0.
  const auto header = reinterpret_cast<HWND>(Send(LVM_GETHEADER, 0, 0));
  if (header == nullptr) return 0;
  return static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
}

int Win32ListView::ItemCount() const { return static_cast<int>(Send(LVM_GETITEMCOUNT, 0, 0)); }

int Win32ListView::InsertItem(int index, const std::wstring& text, int image, LPARAM data) {
  std::wstring copy = text;
  LVITEMW item{};
  item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
  item.iItem = index;
  item.pszText = copy.data();
  item.iImage = image;
  item.lParam = data;
  // The control answers the new row's index, or -1 when the row could not be inserted.
  return static_cast<int>(Send(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

bool Win32ListView::DeleteItem(int item) {
  return Send(LVM_DELETEITEM, static_cast<WPARAM>(item), 0) != FALSE;
}

void Win32ListView::DeleteAllItems() { Send(LVM_DELETEALLITEMS, 0, 0); }

void Win32ListView::SetItemText(int item, int subItem, const std::wstring& text) {
  std::wstring copy = text;
  LVITEMW lvi{};
  // No mask is set: this message reads only the sub-item number and the text.
  lvi.iSubItem = subItem;
  lvi.pszText = copy.data();
  Send(LVM_SETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lvi));
}

std::wstring Win32ListView::ItemText(int item, int subItem) const {
  // The control reports how much it copied, not how long the text is: a
  // copy that fills the buffer may have been cut, so it is read again into
  // a larger one.
  std::vector<wchar_t> buffer(256);
  for (;;) {
    LVITEMW lvi{};
    lvi.iSubItem = subItem;
    lvi.pszText = buffer.data();
    lvi.cchTextMax = static_cast<int>(buffer.size());
    const auto copied = static_cast<size_t>(
        Send(LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lvi)));
    // For example, with 256 slots a text of 300 characters is copied as 255 plus the terminator;
    // 255 + 1 is not below 256, so the buffer grows to 512 and the read repeats. A 10-character
    // text returns at once.
    if (copied + 1 < buffer.size()) return std::wstring(buffer.data(), copied);
    buffer.resize(buffer.size() * 2);
  }
}

LVITEMW Win32ListView::Item(int item, UINT mask) const {
  LVITEMW lvi{};
  lvi.mask = mask;
  lvi.iItem = item;
  // A failed read gives a zeroed record rather than a half-filled one.
  if (Send(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&lvi)) == FALSE) return LVITEMW{};
  return lvi;
}

LPARAM Win32ListView::ItemData(int item) const { return Item(item, LVIF_PARAM).lParam; }

int Win32ListView::ItemImage(int item) const { return Item(item, LVIF_IMAGE).iImage; }

void Win32ListView::SetItemImage(int item, int image) {
  LVITEMW lvi{};
  lvi.mask = LVIF_IMAGE;
  lvi.iItem = item;
  lvi.iImage = image;
  Send(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&lvi));
}

// Only the state bits named in `mask` are reported.
UINT Win32ListView::ItemState(int item, UINT mask) const {
  return static_cast<UINT>(Send(LVM_GETITEMSTATE, static_cast<WPARAM>(item), mask));
}

void Win32ListView::SetItemState(int item, UINT state, UINT mask) {
  LVITEMW lvi{};
  lvi.state = state;
  // Only the bits in `mask` change; item -1 applies the change to every row.
  lvi.stateMask = mask;
  Send(LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lvi));
}

int Win32ListView::NextItem(int after, UINT flags) const {
  // The flags go in the low word of lParam. `after` -1 starts before the first row, and the answer
  // is -1 when no row matches.
  return static_cast<int>(Send(LVM_GETNEXTITEM, static_cast<WPARAM>(after), MAKELPARAM(flags, 0)));
}

int Win32ListView::SelectedCount() const {
  return static_cast<int>(Send(LVM_GETSELECTEDCOUNT, 0, 0));
}

}  // namespace vosk::ui
