#include <QFileInfo>

#include "gui/picture.h"

// The PNGs are resources of a static library, which the linker keeps only when they are named.
static void KeepPictures() {
  Q_INIT_RESOURCE(pictures);
  Q_INIT_RESOURCE(resources);
}

namespace lanspotter {

QImage DrawPicture(const QString& path, const QSize& pixels) {
  static const bool kept = (KeepPictures(), true);
  Q_UNUSED(kept);
  // The PNG is drawn larger than any size the window asks for, so it is only ever made smaller.
  const QFileInfo svg(path);
  const QImage png(svg.path() + "/" + svg.completeBaseName() + ".png");
  if (png.isNull()) {
    QImage empty(pixels, QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    return empty;
  }
  return png.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace lanspotter
