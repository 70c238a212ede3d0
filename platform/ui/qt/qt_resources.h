// The bitmaps and icons a dialog names by resource id, and the small-image
// lists cut from them. Where a resource lives is a lookup the application
// is given: by default the Qt resource paths ":/vosk/bitmap/<id>.bmp" and
// ":/vosk/icon/<id>.ico", which the program compiles in with its .qrc; a
// test points it at files it made.
//
// Threading: the dialog thread (QPixmap and QIcon belong to the GUI
// thread).
#pragma once

#include <QIcon>
#include <QSize>
#include <QString>
#include <functional>
#include <vector>

#include "ui/dialog.h"

namespace vosk::ui {

enum class ResourceKind { kBitmap, kIcon };

// The file name of resource `id` of `kind`; the resource is missing when
// no file of that name can be read.
using ResourceLookup = std::function<QString(ResourceKind kind, int id)>;

ResourceLookup DefaultResourceLookup();

struct ImageList {
  std::vector<QIcon> images;
  QSize imageSize;
};

// The bitmap cut into images `imageWidth` wide, left to right, with
// `maskColour` transparent; empty when the bitmap is missing.
ImageList LoadImageList(const ResourceLookup& lookup, const ImageListSource& source);

// A null icon when the icon is missing.
QIcon LoadIcon(const ResourceLookup& lookup, int iconId);

}  // namespace vosk::ui
