/*
 * Backs the list-view interface with a QTableWidget. Each row's first cell holds the row's text,
 * its LPARAM under one user role and its image index under the next. The icon is redrawn from that
 * index against the current image list. Notices pass through Batch: each Qt event, each
 * SetItemState and each insert or delete raises m_batchDepth, and ReportChanges does nothing while
 * it is positive. The outermost non-silent Batch then compares the saved m_states with
 * CurrentStates once and hands each difference to the sink. Silent batches overwrite m_states
 * instead, so inserts and deletes never become notices.
 */
#include "ui/qt/qt_list_view.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <algorithm>
#include <utility>

namespace vosk::ui {
namespace {

// Two user roles keep a row's LPARAM and its image index apart on the same first-column cell.
constexpr int kDataRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;
constexpr UINT kViewMask = 0x0003u;  // LVS_TYPEMASK
// Sets the icon size and the least row height until SetSmallImages supplies images of another
// size.
constexpr int kDefaultImageSize = 16;

QString Wide(const std::wstring& text) { return QString::fromStdWString(text); }

}  // namespace

// While the depth is positive, the selection signals that fire inside the batch reach
// ReportChanges and are dropped there, to be summed up when the batch ends.
QtListView::Batch::Batch(QtListView& list, bool silent) : m_list(list), m_silent(silent) {
  ++m_list.m_batchDepth;
}

// A silent batch resyncs m_states at any depth, so an outer non-silent batch ending later sees no
// difference from the insert or delete. Only a non-silent batch that brings the depth to zero
// reports.
QtListView::Batch::~Batch() {
  --m_list.m_batchDepth;
  if (m_silent) {
    m_list.m_states = m_list.CurrentStates();
  } else if (m_list.m_batchDepth == 0) {
    m_list.ReportChanges();
  }
}

QtListView::QtListView(const ControlTemplate& control, ResourceLookup resources, ChangeSink changed,
                       QWidget* parent)
    : QTableWidget(parent),
      m_style(control.style),
      m_resources(std::move(resources)),
      m_changed(std::move(changed)) {
  // One column exists before any InsertColumn, so rows can hold text in list view.
  setColumnCount(1);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode((m_style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                             : QAbstractItemView::ExtendedSelection);
  setWordWrap(false);
  setIconSize(QSize(kDefaultImageSize, kDefaultImageSize));
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Rows are fixed at the taller of the font and the image, plus three pixels; a 13-pixel font
  // with 16-pixel images gives 19.
  verticalHeader()->setDefaultSectionSize(std::max(fontMetrics().height(), kDefaultImageSize) + 3);
  horizontalHeader()->setHighlightSections(false);
  // Report view keeps user-sizable columns at their given widths; list view hides the header and
  // stretches the single visible column.
  if (IsReport()) {
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  } else {
    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
  }
  if (!(m_style & WS_BORDER) && !(control.exStyle & WS_EX_CLIENTEDGE)) {
    setFrameShape(QFrame::NoFrame);
  }
  // Sets the grid rule for a zero extended style, so the grid starts off.
  SetExtendedStyle(0);

  // Connected after setup. Outside a batch, each signal leads straight to a comparison and to
  // notices.
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { ReportChanges(); });
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { ReportChanges(); });
}

QtListView::~QtListView() {
  // The table's own teardown changes the selection; nobody is to hear of it.
  selectionModel()->disconnect(this);
}

// With no sink, ReportChanges returns before comparing, so m_states stops following the operator;
// silent batches still update it.
void QtListView::Mute() { m_changed = nullptr; }

bool QtListView::IsReport() const { return (m_style & kViewMask) == LVS_REPORT; }

bool QtListView::ValidRow(int item) const { return item >= 0 && item < rowCount(); }

void QtListView::SetSmallImages(const ImageListSource& images) {
  ImageList list = LoadImageList(m_resources, images);
  m_images = std::move(list.images);
  if (list.imageSize.isValid()) {
    setIconSize(list.imageSize);
    verticalHeader()->setDefaultSectionSize(
        std::max(fontMetrics().height(), list.imageSize.height()) + 3);
  }
  for (int row = 0; row < rowCount(); ++row) ShowImage(row);
}

DWORD QtListView::ExtendedStyle() const { return m_exStyle; }

void QtListView::SetExtendedStyle(DWORD exStyle) {
  m_exStyle = exStyle;
  // Grid lines show only in report view; the other bits are only stored for ExtendedStyle.
  setShowGrid(IsReport() && (exStyle & LVS_EX_GRIDLINES));
}

void QtListView::InsertColumn(int index, const ListColumn& column) {
  // Counts columns by m_columnFormats, not by the table, which already has one column before any
  // insertion.
  const int count = ColumnCount();
  // An index past the end appends (9 with two columns becomes 2); a negative one inserts first.
  const int at = std::clamp(index, 0, count);
  // The table always has its first cell for the row's own text; the first
  // column inserted takes it over.
  if (count > 0) insertColumn(at);
  m_columnFormats.insert(m_columnFormats.begin() + at, column.format);
  auto* header = new QTableWidgetItem(Wide(column.heading));
  header->setTextAlignment(ColumnAlignment(at) | Qt::AlignVCenter);
  setHorizontalHeaderItem(at, header);
  setColumnWidth(at, column.widthPixels);
  // Existing rows get a cell in the new column now, aligned to its format.
  for (int row = 0; row < rowCount(); ++row) {
    Cell(row, at).setTextAlignment(ColumnAlignment(at) | Qt::AlignVCenter);
  }
  if (!IsReport()) {
    // In list view only the first column shows; later ones are hidden each time a column is added.
    for (int c = 1; c < columnCount(); ++c) setColumnHidden(c, true);
  }
}

int QtListView::ColumnCount() const { return static_cast<int>(m_columnFormats.size()); }

Qt::Alignment QtListView::ColumnAlignment(int column) const {
  // The first column is always left-aligned, whatever its format says.
  const bool centred = column > 0 && column < ColumnCount() &&
                       (m_columnFormats[static_cast<size_t>(column)] & LVCFMT_CENTER);
  // A column out of range, or one whose format lacks the centre bit, aligns left.
  return centred ? Qt::AlignHCenter : Qt::AlignLeft;
}

int QtListView::ItemCount() const { return rowCount(); }

// Makes a missing cell on first use, aligned for its column; the table owns it. The const readers
// use item() instead, so a query never creates a cell.
QTableWidgetItem& QtListView::Cell(int row, int column) {
  QTableWidgetItem* cell = item(row, column);
  if (cell == nullptr) {
    cell = new QTableWidgetItem;
    cell->setTextAlignment(ColumnAlignment(column) | Qt::AlignVCenter);
    setItem(row, column, cell);
  }
  return *cell;
}

// A negative index, or one past the image list, shows no icon; a cell with no stored index reads
// as 0.
void QtListView::ShowImage(int row) {
  QTableWidgetItem& cell = Cell(row, 0);
  const int image = cell.data(kImageRole).toInt();
  const bool known = image >= 0 && static_cast<size_t>(image) < m_images.size();
  cell.setIcon(known ? m_images[static_cast<size_t>(image)] : QIcon());
}

int QtListView::InsertItem(int index, const std::wstring& text, int image, LPARAM itemData) {
  // The silent batch keeps Qt's shifting of the selection on insertion from being reported. The
  // index is clamped (5 in an empty list gives row 0), and the row actually used is returned.
  const Batch silent(*this, true);
  const int row = std::clamp(index, 0, rowCount());
  insertRow(row);
  QTableWidgetItem& cell = Cell(row, 0);
  cell.setText(Wide(text));
  // Stored as qlonglong so a 64-bit LPARAM fits.
  cell.setData(kDataRole, QVariant::fromValue<qlonglong>(itemData));
  cell.setData(kImageRole, image);
  ShowImage(row);
  return row;
}

bool QtListView::DeleteItem(int item) {
  // An out-of-range row returns false before any batch starts.
  if (!ValidRow(item)) return false;
  const Batch silent(*this, true);
  removeRow(item);
  return true;
}

void QtListView::DeleteAllItems() {
  const Batch silent(*this, true);
  setRowCount(0);
}

void QtListView::SetItemText(int item, int subItem, const std::wstring& text) {
  // At least one column counts, so row text can be set before any InsertColumn; a sub-item past
  // the columns is ignored.
  if (!ValidRow(item) || subItem < 0 || subItem >= std::max(1, ColumnCount())) return;
  Cell(item, subItem).setText(Wide(text));
}

std::wstring QtListView::ItemText(int item, int subItem) const {
  const QTableWidgetItem* cell = ValidRow(item) ? this->item(item, subItem) : nullptr;
  return cell != nullptr ? cell->text().toStdWString() : std::wstring();
}

LPARAM QtListView::ItemData(int item) const {
  const QTableWidgetItem* cell = ValidRow(item) ? this->item(item, 0) : nullptr;
  return cell != nullptr ? static_cast<LPARAM>(cell->data(kDataRole).toLongLong()) : 0;
}

int QtListView::ItemImage(int item) const {
  const QTableWidgetItem* cell = ValidRow(item) ? this->item(item, 0) : nullptr;
  return cell != nullptr ? cell->data(kImageRole).toInt() : 0;
}

void QtListView::SetItemImage(int item, int image) {
  if (!ValidRow(item)) return;
  Cell(item, 0).setData(kImageRole, image);
  ShowImage(item);
}

UINT QtListView::RowState(int row) const {
  UINT state = 0;
  // Column 0 stands for the whole row because selection covers rows.
  if (selectionModel()->isSelected(model()->index(row, 0))) state |= LVIS_SELECTED;
  if (currentIndex().isValid() && currentIndex().row() == row) state |= LVIS_FOCUSED;
  return state;
}

// From the selection and the current row taken once, not asked row by row:
// a silent batch takes the states after every row inserted, and a list of
// many rows asked row by row cost the square of their number to fill.
RowStates QtListView::CurrentStates() const {
  RowStates states(static_cast<size_t>(rowCount()), 0);
  for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
    // selectedIndexes lists every cell of a selected row, so only column 0 is counted.
    if (index.column() == 0 && ValidRow(index.row())) {
      states[static_cast<size_t>(index.row())] |= LVIS_SELECTED;
    }
  }
  const QModelIndex current = currentIndex();
  if (current.isValid() && ValidRow(current.row())) {
    states[static_cast<size_t>(current.row())] |= LVIS_FOCUSED;
  }
  return states;
}

UINT QtListView::ItemState(int item, UINT mask) const {
  return ValidRow(item) ? RowState(item) & mask : 0;
}

void QtListView::ApplyStates(const RowStates& states) {
  // The whole selection is built first and applied in one call, not row by row.
  QItemSelection selected;
  QModelIndex focused;
  for (int row = 0; row < rowCount(); ++row) {
    const UINT state = states[static_cast<size_t>(row)];
    if (state & LVIS_SELECTED) selected.select(model()->index(row, 0), model()->index(row, 0));
    // When several rows carry the focus flag, the last one wins. With none, the current index is
    // cleared.
    if (state & LVIS_FOCUSED) focused = model()->index(row, 0);
  }
  // ClearAndSelect with Rows replaces the old selection and widens each index to its row.
  selectionModel()->select(selected, QItemSelectionModel::ClearAndSelect |
                                         QItemSelectionModel::Rows);
  // NoUpdate moves focus without touching the selection just set.
  selectionModel()->setCurrentIndex(focused, QItemSelectionModel::NoUpdate);
}

void QtListView::SetItemState(int item, UINT state, UINT mask) {
  // This batch absorbs the signals that ApplyStates raises and, when it is the outermost, reports
  // the net difference once.
  const Batch batch(*this, false);
  const bool single = selectionMode() == QAbstractItemView::SingleSelection;
  ApplyStates(StatesAfterSet(CurrentStates(), item, state, mask, single));
}

int QtListView::NextItem(int after, UINT flags) const {
  // The search starts after `after`, so -1 starts at row 0. Every given flag must hold; with no
  // flags, the next row matches.
  for (int row = std::max(after + 1, 0); row < rowCount(); ++row) {
    const UINT state = RowState(row);
    const bool selectedOk = !(flags & LVNI_SELECTED) || (state & LVIS_SELECTED);
    const bool focusedOk = !(flags & LVNI_FOCUSED) || (state & LVIS_FOCUSED);
    if (selectedOk && focusedOk) return row;
  }
  return -1;
}

int QtListView::SelectedCount() const {
  int count = 0;
  for (int row = 0; row < rowCount(); ++row) count += (RowState(row) & LVIS_SELECTED) ? 1 : 0;
  return count;
}

void QtListView::ReportChanges() {
  // Inside a batch, or with no sink, m_states is left alone, so the next comparison covers
  // everything since the last one.
  if (m_batchDepth > 0 || !m_changed) return;
  RowStates now = CurrentStates();
  const std::vector<ItemChange> changes = StateChanges(m_states, now);
  // The states are saved before any sink call, so a sink that changes the selection is compared
  // against them.
  m_states = std::move(now);
  for (const ItemChange& change : changes) m_changed(change);
}

bool QtListView::event(QEvent* event) {
  // Batching each event means a click that clears, selects and moves focus in several steps
  // reports each row at most once.
  const Batch batch(*this, false);
  return QTableWidget::event(event);
}

bool QtListView::viewportEvent(QEvent* event) {
  // Mouse events on the viewport come through here, so they are batched the same way.
  const Batch batch(*this, false);
  return QTableWidget::viewportEvent(event);
}

}  // namespace vosk::ui
