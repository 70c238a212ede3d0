/*
 * Writes a three-image bitmap strip and an icon into a temporary directory, and gives a lookup
 * that builds the same file names.
 */
#include "ui/qt/testing/qt_test_resources.h"

#include <QImage>
#include <QPainter>

namespace vosk::ui {

QColor TestResources::ImageColour(int index) {
  static const QColor kColours[] = {Qt::red, Qt::green, Qt::blue};
  // Only indices 0 to 2 exist.
  return kColours[index];
}

TestResources::TestResources() {
  QImage strip(3 * kImageWidth, kImageWidth, QImage::Format_RGB32);
  // Magenta fills every pixel first, so each image keeps a 4-pixel mask border; image 1's square
  // covers x 20 to 27 and y 4 to 11.
  strip.fill(QColor(255, 0, 255));
  {
    QPainter painter(&strip);
    for (int index = 0; index < 3; ++index) {
      painter.fillRect(index * kImageWidth + 4, 4, kImageWidth - 8, kImageWidth - 8,
                       ImageColour(index));
    }
  }
  // The name matches the one Lookup builds for kBitmap.
  strip.save(m_dir.filePath(QStringLiteral("bitmap-%1.bmp").arg(kBitmapId)), "BMP");

  QImage icon(32, 32, QImage::Format_ARGB32);
  icon.fill(Qt::transparent);
  {
    QPainter painter(&icon);
    painter.setBrush(QColor(0, 90, 160));
    painter.drawEllipse(2, 2, 28, 28);
  }
  icon.save(m_dir.filePath(QStringLiteral("icon-%1.ico").arg(kIconId)), "ICO");
}

ResourceLookup TestResources::Lookup() const {
  const QString dir = m_dir.path();
  // The path is captured by value, but the files last only while this object's QTemporaryDir does.
  return [dir](ResourceKind kind, int id) {
    return dir + (kind == ResourceKind::kBitmap ? QStringLiteral("/bitmap-%1.bmp")
                                                : QStringLiteral("/icon-%1.ico"))
                     .arg(id);
  };
}

}  // namespace vosk::ui
