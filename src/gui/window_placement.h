#pragma once

#include <QMargins>
#include <QRect>

#include "config/settings_file.h"

class QScreen;
class QWidget;

namespace lanspotter {

// The window's outer frame position and size, and its state number.
WindowPlacement CurrentPlacement(const QWidget* window);

// Whether the program can put its windows where it wants: not under Wayland, where the
// compositor alone places them and a window never learns where it is.
bool CanPlaceWindows();

// Puts the outer frame's corner at the stored left/top and gives the window the stored outer
// size. `current` is the placement the window had before (CurrentPlacement); a size equal to it
// was not stored and stays the window's own client size. Where windows cannot be placed
// (CanPlaceWindows), only the size and the state are applied.
void ApplyPlacement(QWidget* window, const WindowPlacement& placement,
                    const WindowPlacement& current);

// The rectangle spanning all screens.
DesktopRect VirtualDesktop();

// The available geometry of a screen: without the desktop's panels.
DesktopRect AvailableArea(const QScreen* screen);

// The placement fitted inside the available geometry of the screen under its centre (the
// primary screen when none is).
WindowPlacement FitOnScreen(const WindowPlacement& placement);

// Sets the outer width (frame included), keeping the height; never past the available
// geometry of the window's screen.
void SetOuterWidth(QWidget* window, int outerWidth);

// The frame the window manager has put around a top-level window: none before it framed the
// window, and none without a window manager.
QMargins FrameMargins(const QWidget* window);

// The window's frame rectangle on the screen.
QRect OuterGeometry(const QWidget* window);

// Centres `window`'s frame on `on`'s frame, now and again once the window manager has framed
// `window`, whose frame is guessed as `on`'s until then. Nothing without `on`.
void CentreOnWindow(QWidget* window, const QWidget* on);

// A length of the layout, designed at 144 pixels per inch, in Qt's logical pixels (96 per inch).
constexpr int DesignPixels(int pixels) {
  return (pixels * 2 + 1) / 3;
}

}  // namespace lanspotter
