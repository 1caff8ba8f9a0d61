#pragma once

#include <QColor>
#include <QPalette>

namespace lanspotter {

// The contrast ratio of two colours by their relative luminance, 1 to 21.
double ContrastRatio(const QColor& a, const QColor& b);

// The least contrast a silent row's text keeps against the palette's base colour.
inline constexpr double kSilentContrast = 3.0;

// The text colour of a silent row: the palette's text colour moved towards its base colour,
// as far as still leaves kSilentContrast, so that the row is dimmed but stays readable on
// light and dark palettes alike.
QColor SilentInk(const QPalette& palette);

}  // namespace lanspotter
