// What a dialog's List answers for an id that names no list view, as
// dialog.h has it: a list that holds nothing and ignores every change.
//
// Threading: none of its own; it keeps no state.
#pragma once

#include "ui/dialog.h"

namespace vosk::ui {

class AbsentListView final : public ListView {
 public:
  void SetSmallImages(const ImageListSource&) override {}
  DWORD ExtendedStyle() const override { return 0; }
  void SetExtendedStyle(DWORD) override {}
  void InsertColumn(int, const ListColumn&) override {}
  int ColumnCount() const override { return 0; }
  int ItemCount() const override { return 0; }
  int InsertItem(int, const std::wstring&, int, LPARAM) override { return -1; }
  bool DeleteItem(int) override { return false; }
  void DeleteAllItems() override {}
  void SetItemText(int, int, const std::wstring&) override {}
  std::wstring ItemText(int, int) const override { return {}; }
  LPARAM ItemData(int) const override { return 0; }
  int ItemImage(int) const override { return 0; }
  void SetItemImage(int, int) override {}
  UINT ItemState(int, UINT) const override { return 0; }
  void SetItemState(int, UINT, UINT) override {}
  int NextItem(int, UINT) const override { return -1; }
  int SelectedCount() const override { return 0; }
};

}  // namespace vosk::ui
