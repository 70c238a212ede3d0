/*
 * Turns resource ids into files through a given lookup, and cuts bitmaps into icon lists with one
 * colour made transparent.
 */
#include "ui/qt/qt_resources.h"

#include <QImage>
#include <QPixmap>

namespace vosk::ui {
namespace {

// COLORREF keeps red in the low byte, then green, then blue.
QRgb OpaqueRgb(COLORREF colour) {
  return qRgb(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
              static_cast<int>((colour >> 16) & 0xFF));
}

QImage WithMaskTransparent(const QImage& bitmap, COLORREF maskColour) {
  QImage image = bitmap.convertToFormat(QImage::Format_ARGB32);
  const QRgb mask = OpaqueRgb(maskColour);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      // Forcing alpha on compares colour alone, so a pixel matches the mask whatever its alpha.
      if ((line[x] | 0xFF000000u) == mask) line[x] = qRgba(0, 0, 0, 0);
    }
  }
  return image;
}

}  // namespace

ResourceLookup DefaultResourceLookup() {
  return [](ResourceKind kind, int id) {
    return kind == ResourceKind::kBitmap ? QStringLiteral(":/vosk/bitmap/%1.bmp").arg(id)
                                         : QStringLiteral(":/vosk/icon/%1.ico").arg(id);
  };
}

ImageList LoadImageList(const ResourceLookup& lookup, const ImageListSource& source) {
  const QImage bitmap(lookup(ResourceKind::kBitmap, source.bitmapId));
  // A missing bitmap or a non-positive width gives an empty list with an invalid size, which
  // SetSmallImages takes as keeping its icon size.
  if (bitmap.isNull() || source.imageWidth <= 0) return {};
  const QImage strip = WithMaskTransparent(bitmap, source.maskColour);
  ImageList list{{}, QSize(source.imageWidth, strip.height())};
  // Only whole images are cut: a 40-pixel strip of 16-pixel images gives two, and the last 8
  // pixels are dropped.
  for (int x = 0; x + source.imageWidth <= strip.width(); x += source.imageWidth) {
    list.images.emplace_back(
        QPixmap::fromImage(strip.copy(x, 0, source.imageWidth, strip.height())));
  }
  return list;
}

QIcon LoadIcon(const ResourceLookup& lookup, int iconId) {
  const QIcon icon(lookup(ResourceKind::kIcon, iconId));
  // An icon that offers no sizes counts as missing.
  return icon.availableSizes().isEmpty() ? QIcon() : icon;
}

}  // namespace vosk::ui
