#include "gui/silent_style.h"

#include <algorithm>
#include <cmath>

namespace lanspotter {

namespace {

double Luminance(const QColor& colour) {
  const auto linear = [](double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  const QColor rgb = colour.toRgb();
  return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

QColor Mix(const QColor& from, const QColor& to, double share) {
  const auto channel = [share](int a, int b) {
    return static_cast<int>(std::lround(a + (b - a) * share));
  };
  return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()),
                channel(from.blue(), to.blue()));
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor SilentInk(const QPalette& palette) {
  const QColor text = palette.color(QPalette::Active, QPalette::Text).toRgb();
  const QColor base = palette.color(QPalette::Active, QPalette::Base).toRgb();
  // Halfway to the base at most: further, the row would look empty rather than silent. The
  // steps are small enough that the contrast found stays close to the bound.
  for (int step = 50; step > 0; step -= 2) {
    const QColor ink = Mix(text, base, step / 100.0);
    if (ContrastRatio(ink, base) >= kSilentContrast + 0.1) {
      return ink;
    }
  }
  return text;
}

}  // namespace lanspotter
