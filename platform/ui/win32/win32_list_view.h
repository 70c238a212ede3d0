// A list-view control of a Win32 dialog, served by its LVM_ messages. It
// owns the small-image list it sets, which outlives the control: setting
// one gives the control LVS_SHAREIMAGELISTS, so the control never destroys
// it.
//
// Threading: the dialog thread only.
#pragma once

#include "ui/dialog.h"
#include "ui/win32/win32_handles.h"

namespace vosk::ui {

class Win32ListView final : public ListView {
 public:
  Win32ListView(HWND window, HINSTANCE module) : m_window(window), m_module(module) {}

  void SetSmallImages(const ImageListSource& images) override;
  DWORD ExtendedStyle() const override;
  void SetExtendedStyle(DWORD exStyle) override;
  void InsertColumn(int index, const ListColumn& column) override;
  int ColumnCount() const override;
  int ItemCount() const override;
  int InsertItem(int index, const std::wstring& text, int image, LPARAM data) override;
  bool DeleteItem(int item) override;
  void DeleteAllItems() override;
  void SetItemText(int item, int subItem, const std::wstring& text) override;
  std::wstring ItemText(int item, int subItem) const override;
  LPARAM ItemData(int item) const override;
  int ItemImage(int item) const override;
  void SetItemImage(int item, int image) override;
  UINT ItemState(int item, UINT mask) const override;
  void SetItemState(int item, UINT state, UINT mask) override;
  int NextItem(int after, UINT flags) const override;
  int SelectedCount() const override;

 private:
  LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) const {
    return SendMessageW(m_window, message, wParam, lParam);
  }
  // The row's attributes of `mask` (LVIF_PARAM, LVIF_IMAGE), zeroed when
  // there is no such row.
  LVITEMW Item(int item, UINT mask) const;

  HWND m_window;
  HINSTANCE m_module;
  UniqueImageList m_smallImages;
};

}  // namespace vosk::ui
