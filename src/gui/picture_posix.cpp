#include <QPainter>
#include <QSvgRenderer>

#include "gui/picture.h"

namespace lanspotter {

QImage DrawPicture(const QString& path, const QSize& pixels) {
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  QSvgRenderer(path).render(&painter);
  return image;
}

}  // namespace lanspotter
