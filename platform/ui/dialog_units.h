// Dialog units to pixels, as the platform maps a dialog rectangle: the
// base units come from the dialog font (the average width of the 52 Latin
// letters, and the font's height), and each coordinate is scaled and
// rounded the way MulDiv rounds. Every backend that draws a template uses
// it, so a dialog keeps the proportions of its template whatever the font.
//
// Threading: pure functions.
#pragma once

#include "ui/dialog_template.h"

namespace vosk::ui {

struct BaseUnits {
  int cx;
  int cy;
};

struct PixelRect {
  int x;
  int y;
  int cx;
  int cy;
};

// `lettersWidth`: the width in pixels of "A".."Z" followed by "a".."z" in the
// dialog font; `fontHeight`: the font's height (ascent plus descent).
BaseUnits BaseUnitsFromFont(int lettersWidth, int fontHeight);

PixelRect ToPixels(const DialogRect& rect, BaseUnits units);

}  // namespace vosk::ui
