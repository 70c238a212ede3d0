#include "ui/dialog_units.h"

namespace vosk::ui {
namespace {

// a * b / c rounded half away from zero, as MulDiv does.
int MulDivRounded(int a, int b, int c) {
  const long long product = static_cast<long long>(a) * b;
  const long long half = c / 2;
  return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

}  // namespace

BaseUnits BaseUnitsFromFont(int lettersWidth, int fontHeight) {
  return {(lettersWidth / 26 + 1) / 2, fontHeight};
}

PixelRect ToPixels(const DialogRect& rect, BaseUnits units) {
  return {MulDivRounded(rect.x, units.cx, 4), MulDivRounded(rect.y, units.cy, 8),
          MulDivRounded(rect.cx, units.cx, 4), MulDivRounded(rect.cy, units.cy, 8)};
}

}  // namespace vosk::ui
