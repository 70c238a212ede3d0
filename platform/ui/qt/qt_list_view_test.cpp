// The list-view control on QTableWidget: report columns, row data and the
// images cut from a bitmap. Its states and notices are the dialog layer's
// contract's (dialog_contract.cpp).
#include "ui/qt/qt_list_view.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <vector>

#include "ui/qt/testing/qt_test_resources.h"

namespace vosk::ui {

namespace {

// m_list is declared last, so each test's list is destroyed before the resources and the template
// it was built from.
class QtListViewTest : public testing::Test {
 protected:
  // A shown list of `style` holding rows "row 0".."row n-1", each with its
  // index as data.
  QtListView& MakeList(DWORD style, int rows) {
    m_control = {1, ControlKind::kListView, L"", {0, 0, 100, 100}, style | WS_BORDER};
    // A null sink sends no notices, and a null parent makes the list a top-level window.
    m_list = std::make_unique<QtListView>(m_control, resources.Lookup(), nullptr, nullptr);
    m_list->resize(200, 200);
    m_list->show();
    for (int row = 0; row < rows; ++row) {
      // Each row's data is its index, so ItemData(n) is n.
      m_list->InsertItem(row, L"row " + std::to_wstring(row), 0, row);
    }
    return *m_list;
  }

  TestResources resources;

 private:
  ControlTemplate m_control{};
  std::unique_ptr<QtListView> m_list;
};

TEST_F(QtListViewTest, ReportColumnsHoldSubItemsInTheirFormat) {
  QtListView& list = MakeList(LVS_REPORT, 0);
  list.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  // The first column takes over the table's starting column, and 9 is clamped to 2, which makes
  // three columns.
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

  // Index 5 in an empty list is clamped, so the row goes to 0.
  EXPECT_EQ(list.InsertItem(5, L"{guid}", 0, 42), 0);
  list.SetItemText(0, 1, L"Ready");
  // Sub-item 3 is past the three columns, so it is ignored; reading it finds no cell and gives
  // empty text.
  list.SetItemText(0, 3, L"no such column");
  EXPECT_EQ(list.ItemText(0, 0), L"{guid}");
  EXPECT_EQ(list.ItemText(0, 1), L"Ready");
  // No cell was ever made in column 2, so its text reads empty.
  EXPECT_EQ(list.ItemText(0, 2), L"");
  EXPECT_EQ(list.ItemText(0, 3), L"");
  EXPECT_EQ(list.ItemData(0), 42);
  // The first column is left-aligned whatever its format.
  EXPECT_TRUE(list.item(0, 0)->textAlignment() & Qt::AlignLeft);
  // Column 1's cell was made by SetItemText and aligned by its centred format.
  EXPECT_TRUE(list.item(0, 1)->textAlignment() & Qt::AlignHCenter);
}

TEST_F(QtListViewTest, RowImagesAreCutFromTheBitmapWithTheMaskColourTransparent) {
  QtListView& list = MakeList(LVS_LIST | LVS_SINGLESEL, 0);
  // Image 2 is stored before any image list exists; it is shown once SetSmallImages loads the
  // three-image strip.
  list.InsertItem(0, L"C:\\", 2, 0);
  list.SetSmallImages(
      {TestResources::kBitmapId, TestResources::kImageWidth, 1, TestResources::kMaskColour});
  list.InsertItem(1, L"D:\\", 1, 0);
  // Index 7 is past the three images, so the row keeps the index but shows no icon.
  list.InsertItem(2, L"E:\\", 7, 0);
  EXPECT_EQ(list.ItemImage(0), 2);
  EXPECT_EQ(list.ItemImage(2), 7);
  EXPECT_TRUE(list.item(2, 0)->icon().isNull()) << "an image the list lacks shows none";
  for (int row : {0, 1}) {
    SCOPED_TRACE(row);
    // Pixel (8,8) lies inside the coloured square, which covers pixels 4 to 11. Pixel (0,0) is on
    // the mask border and so is transparent.
    const QImage image = list.item(row, 0)->icon().pixmap(16, 16).toImage();
    EXPECT_EQ(image.pixelColor(8, 8), TestResources::ImageColour(list.ItemImage(row)));
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
  }
  // Changing the index redraws the icon; index 0 is the red square.
  list.SetItemImage(1, 0);
  EXPECT_EQ(list.item(1, 0)->icon().pixmap(16, 16).toImage().pixelColor(8, 8),
            TestResources::ImageColour(0));
}

}  // namespace
}  // namespace vosk::ui
