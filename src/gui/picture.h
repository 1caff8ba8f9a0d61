#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace lanspotter {

// The picture of the resources named by `path` (an SVG, ":/logo.svg"), drawn into an image of
// `pixels`, transparent where the picture is. Linux draws the SVG itself; the Windows build has
// no SVG renderer and scales the PNG of the same name that the build made from it.
QImage DrawPicture(const QString& path, const QSize& pixels);

}  // namespace lanspotter
