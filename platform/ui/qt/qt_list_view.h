// The list-view control as a QTableWidget: LVS_REPORT shows a header with
// the inserted columns, LVS_LIST one column of rows with no header.
// Selection is whole rows, single or multiple as LVS_SINGLESEL says; a
// row's LPARAM and image index ride in its first cell.
//
// SetItemState takes the states the shared list rules (list_states.h)
// give, and item-changed notices are those rules' changes between each
// row's selected and focused state before and after a change: one
// comparison per operator event (so a click reports each row once, not
// once per internal step) and one per SetItemState. Inserting and deleting
// rows take the new states as they are, silently.
//
// Threading: the dialog thread only.
#pragma once

#include <QTableWidget>
#include <functional>
#include <vector>

#include "ui/dialog.h"
#include "ui/list_states.h"
#include "ui/qt/qt_resources.h"

namespace vosk::ui {

class QtListView final : public QTableWidget, public ListView {
 public:
  using ChangeSink = std::function<void(const ItemChange&)>;

  QtListView(const ControlTemplate& control, ResourceLookup resources, ChangeSink changed,
             QWidget* parent);
  ~QtListView() override;

  // No more notices, for a dialog going away with its handler.
  void Mute();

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

 protected:
  bool event(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  // Holds notices back while it lives; the outermost one then reports what
  // changed, or, when silent, only takes the states as they are.
  class Batch {
   public:
    Batch(QtListView& list, bool silent);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    QtListView& m_list;
    bool m_silent;
  };

  bool IsReport() const;
  bool ValidRow(int item) const;
  UINT RowState(int row) const;
  RowStates CurrentStates() const;
  void ReportChanges();
  // Selects and focuses the rows as `states` has them.
  void ApplyStates(const RowStates& states);
  QTableWidgetItem& Cell(int row, int column);
  void ShowImage(int row);
  Qt::Alignment ColumnAlignment(int column) const;

  const DWORD m_style;
  DWORD m_exStyle = 0;
  ResourceLookup m_resources;
  ChangeSink m_changed;
  std::vector<QIcon> m_images;
  std::vector<int> m_columnFormats;
  RowStates m_states;
  int m_batchDepth = 0;
  bool m_silentChange = false;
};

}  // namespace vosk::ui
