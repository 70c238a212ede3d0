#include "ui/dialog_units.h"

#include <gtest/gtest.h>

namespace vosk::ui {
namespace {

TEST(DialogUnitsTest, BaseUnitsOfTheClassicDialogFont) {
  // MS Sans Serif 8 at 96 dpi: 52 letters 312 pixels wide, 13 high.
  const BaseUnits units = BaseUnitsFromFont(312, 13);
  EXPECT_EQ(units.cx, 6);
  EXPECT_EQ(units.cy, 13);
  // Half a pixel of average width rounds up, as the platform rounds it.
  EXPECT_EQ(BaseUnitsFromFont(286, 13).cx, 6);
  EXPECT_EQ(BaseUnitsFromFont(285, 13).cx, 5);
}

TEST(DialogUnitsTest, RectanglesScaleAndRoundToNearest) {
  struct Case {
    DialogRect rect;
    BaseUnits units;
    PixelRect pixels;
  };
  const Case cases[] = {
      {{488, 188, 488, 188}, {6, 13}, {732, 306, 732, 306}},
      {{7, 19, 72, 130}, {6, 13}, {11, 31, 108, 211}},  // 10.5 and 30.875 round up
      {{1, 1, 1, 1}, {7, 15}, {2, 2, 2, 2}},            // 1.75 and 1.875
      {{0, 0, 0, 0}, {7, 15}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rect.x << "," << c.rect.y << " " << c.units.cx);
    const PixelRect pixels = ToPixels(c.rect, c.units);
    EXPECT_EQ(pixels.x, c.pixels.x);
    EXPECT_EQ(pixels.y, c.pixels.y);
    EXPECT_EQ(pixels.cx, c.pixels.cx);
    EXPECT_EQ(pixels.cy, c.pixels.cy);
  }
}

}  // namespace
}  // namespace vosk::ui
