#pragma once

#include "config/settings_file.h"

class QWidget;

namespace lanspotter {

// The window's outer frame position and size, and its state number.
WindowPlacement CurrentPlacement(const QWidget* window);
void ApplyPlacement(QWidget* window, const WindowPlacement& placement);

// The rectangle spanning all screens.
DesktopRect VirtualDesktop();

// Sets the outer width (frame included), keeping the height.
void SetOuterWidth(QWidget* window, int outerWidth);

// A length of the layout, designed at 144 pixels per inch, in Qt's logical pixels (96 per inch).
constexpr int DesignPixels(int pixels) {
  return (pixels * 2 + 1) / 3;
}

}  // namespace lanspotter
