// The list-view control on QTableWidget: the item-changed notices it sends
// (and the ones it must not), its selection and focus queries, report
// columns, row data and the images cut from a bitmap.
#include "ui/qt/qt_list_view.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTest>
#include <vector>

#include "ui/qt/qt_test_resources.h"

namespace vosk::ui {

// Found by argument-dependent lookup, so beside ItemChange.
bool operator==(const ItemChange& a, const ItemChange& b) {
  return a.item == b.item && a.oldState == b.oldState && a.newState == b.newState;
}

void PrintTo(const ItemChange& change, std::ostream* out) {
  *out << "{row " << change.item << ": " << change.oldState << " -> " << change.newState << "}";
}

namespace {

constexpr UINT kBoth = LVIS_SELECTED | LVIS_FOCUSED;

class QtListViewTest : public testing::Test {
 protected:
  // A shown list of `style` holding rows "row 0".."row n-1", each with its
  // index as data; no notices yet.
  QtListView& MakeList(DWORD style, int rows) {
    m_control = {1, ControlKind::kListView, L"", {0, 0, 100, 100}, style | WS_BORDER};
    m_list = std::make_unique<QtListView>(
        m_control, resources.Lookup(),
        [this](const ItemChange& change) { notices.push_back(change); }, nullptr);
    m_list->resize(200, 200);
    m_list->show();
    for (int row = 0; row < rows; ++row) {
      m_list->InsertItem(row, L"row " + std::to_wstring(row), 0, row);
    }
    return *m_list;
  }

  void ClickRow(int row, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, modifiers,
                      m_list->visualItemRect(m_list->item(row, 0)).center());
  }

  TestResources resources;
  std::vector<ItemChange> notices;

 private:
  ControlTemplate m_control{};
  std::unique_ptr<QtListView> m_list;
};

TEST_F(QtListViewTest, SingleSelectionReportsTheOldRowLosingBeforeTheNewGaining) {
  QtListView& list = MakeList(LVS_LIST | LVS_SINGLESEL, 3);
  EXPECT_TRUE(notices.empty()) << "inserting rows sends no notice";

  list.SetItemState(2, kBoth, kBoth);
  EXPECT_EQ(notices, (std::vector<ItemChange>{{2, 0, kBoth}}));
  notices.clear();

  list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(notices, (std::vector<ItemChange>{{2, kBoth, LVIS_FOCUSED}, {0, 0, LVIS_SELECTED}}));
  EXPECT_EQ(list.SelectedCount(), 1);
  EXPECT_EQ(list.NextItem(-1, LVNI_SELECTED), 0);
  EXPECT_EQ(list.NextItem(-1, LVNI_FOCUSED), 2);
  notices.clear();

  ClickRow(1);
  EXPECT_EQ(notices,
            (std::vector<ItemChange>{{0, LVIS_SELECTED, 0}, {2, LVIS_FOCUSED, 0}, {1, 0, kBoth}}));
  EXPECT_EQ(list.ItemState(1, kBoth), kBoth);
  notices.clear();

  list.SetItemState(1, kBoth, kBoth);
  EXPECT_TRUE(notices.empty()) << "a state the row has already is no change";
}

TEST_F(QtListViewTest, InsertingAndDeletingRowsSendNoNotices) {
  QtListView& list = MakeList(LVS_REPORT, 4);
  list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  list.SetItemState(3, kBoth, kBoth);
  notices.clear();

  list.InsertItem(0, L"first", 0, 100);
  EXPECT_TRUE(list.DeleteItem(2));  // the selected "row 1", now at 2
  EXPECT_FALSE(list.DeleteItem(9));
  EXPECT_TRUE(notices.empty());
  EXPECT_EQ(list.ItemCount(), 4);
  EXPECT_EQ(list.SelectedCount(), 1);
  EXPECT_EQ(list.NextItem(-1, LVNI_SELECTED | LVNI_FOCUSED), 3);
  EXPECT_EQ(list.ItemData(3), 3);
  EXPECT_EQ(list.ItemData(0), 100);

  // Later changes are reported against the states as they are now.
  list.SetItemState(3, 0, LVIS_SELECTED);
  EXPECT_EQ(notices, (std::vector<ItemChange>{{3, kBoth, LVIS_FOCUSED}}));
  notices.clear();

  list.DeleteAllItems();
  EXPECT_TRUE(notices.empty());
  EXPECT_EQ(list.ItemCount(), 0);
  EXPECT_EQ(list.NextItem(-1, LVNI_ALL), -1);
}

TEST_F(QtListViewTest, MultipleSelectionKeepsEachRowsOwnState) {
  QtListView& list = MakeList(LVS_REPORT, 4);
  list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(list.SelectedCount(), 2);
  EXPECT_EQ(list.NextItem(-1, LVNI_SELECTED), 0);
  EXPECT_EQ(list.NextItem(0, LVNI_SELECTED), 2);
  EXPECT_EQ(list.NextItem(2, LVNI_SELECTED), -1);
  notices.clear();

  // Row -1 is every row.
  list.SetItemState(-1, 0, LVIS_SELECTED);
  EXPECT_EQ(notices, (std::vector<ItemChange>{{0, LVIS_SELECTED, 0}, {2, LVIS_SELECTED, 0}}));
  EXPECT_EQ(list.SelectedCount(), 0);
  notices.clear();

  ClickRow(1);
  ClickRow(3, Qt::ControlModifier);
  EXPECT_EQ(list.SelectedCount(), 2);
  EXPECT_EQ(notices,
            (std::vector<ItemChange>{{1, 0, kBoth}, {1, kBoth, LVIS_SELECTED}, {3, 0, kBoth}}));
}

TEST_F(QtListViewTest, ReportColumnsHoldSubItemsInTheirFormat) {
  QtListView& list = MakeList(LVS_REPORT, 0);
  list.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  list.InsertColumn(0, {L"Snapshot ID", LVCFMT_CENTER, 120});
  list.InsertColumn(1, {L"Status", LVCFMT_CENTER, 70});
  list.InsertColumn(9, {L"Exposed As", LVCFMT_LEFT, 50});
  ASSERT_EQ(list.ColumnCount(), 3);
  EXPECT_EQ(list.ExtendedStyle(), LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  EXPECT_TRUE(list.showGrid());
  EXPECT_TRUE(list.horizontalHeader()->isVisible());
  EXPECT_EQ(list.horizontalHeaderItem(2)->text().toStdString(), "Exposed As");
  EXPECT_EQ(list.columnWidth(0), 120);
  EXPECT_EQ(list.columnWidth(1), 70);

  EXPECT_EQ(list.InsertItem(5, L"{guid}", 0, 42), 0);
  list.SetItemText(0, 1, L"Ready");
  list.SetItemText(0, 3, L"no such column");
  EXPECT_EQ(list.ItemText(0, 0), L"{guid}");
  EXPECT_EQ(list.ItemText(0, 1), L"Ready");
  EXPECT_EQ(list.ItemText(0, 2), L"");
  EXPECT_EQ(list.ItemText(0, 3), L"");
  EXPECT_EQ(list.ItemData(0), 42);
  // The first column is left-aligned whatever its format.
  EXPECT_TRUE(list.item(0, 0)->textAlignment() & Qt::AlignLeft);
  EXPECT_TRUE(list.item(0, 1)->textAlignment() & Qt::AlignHCenter);
}

TEST_F(QtListViewTest, RowImagesAreCutFromTheBitmapWithTheMaskColourTransparent) {
  QtListView& list = MakeList(LVS_LIST | LVS_SINGLESEL, 0);
  list.InsertItem(0, L"C:\\", 2, 0);
  list.SetSmallImages(
      {TestResources::kBitmapId, TestResources::kImageWidth, 1, TestResources::kMaskColour});
  list.InsertItem(1, L"D:\\", 1, 0);
  list.InsertItem(2, L"E:\\", 7, 0);
  EXPECT_EQ(list.ItemImage(0), 2);
  EXPECT_EQ(list.ItemImage(2), 7);
  EXPECT_TRUE(list.item(2, 0)->icon().isNull()) << "an image the list lacks shows none";
  for (int row : {0, 1}) {
    SCOPED_TRACE(row);
    const QImage image = list.item(row, 0)->icon().pixmap(16, 16).toImage();
    EXPECT_EQ(image.pixelColor(8, 8), TestResources::ImageColour(list.ItemImage(row)));
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
  }
  list.SetItemImage(1, 0);
  EXPECT_EQ(list.item(1, 0)->icon().pixmap(16, 16).toImage().pixelColor(8, 8),
            TestResources::ImageColour(0));
}

}  // namespace
}  // namespace vosk::ui
