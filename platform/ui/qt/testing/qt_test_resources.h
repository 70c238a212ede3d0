// Resources for the Qt backend's tests, made at run time: a strip of three
// 16-pixel images (red, green, blue squares on a magenta mask colour) and a
// 32-pixel icon, written to a temporary directory that the lookup names.
//
// Threading: the GUI thread.
#pragma once

#include <QColor>
#include <QTemporaryDir>

#include "ui/qt/qt_resources.h"

namespace vosk::ui {

class TestResources {
 public:
  static constexpr int kBitmapId = 132;
  static constexpr int kIconId = 128;
  static constexpr int kImageWidth = 16;
  static constexpr COLORREF kMaskColour = RGB(255, 0, 255);
  // The colour of image `index` of the strip, inside its masked border.
  static QColor ImageColour(int index);

  TestResources();

  ResourceLookup Lookup() const;

 private:
  QTemporaryDir m_dir;
};

}  // namespace vosk::ui
