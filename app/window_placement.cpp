#include "app/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace lanspotter {

namespace {

QSize FrameExtra(const QWidget* window) {
  return window->frameGeometry().size() - window->size();
}

// A minimised window keeps its maximised or full-screen flag underneath; minimised wins.
int StateNumber(Qt::WindowStates states) {
  if (states & Qt::WindowMinimized) {
    return 1;
  }
  if (states & Qt::WindowFullScreen) {
    return 3;
  }
  if (states & Qt::WindowMaximized) {
    return 2;
  }
  return 0;
}

Qt::WindowStates StatesOf(int number) {
  switch (number) {
    case 1:
      return Qt::WindowMinimized;
    case 2:
      return Qt::WindowMaximized;
    case 3:
      return Qt::WindowFullScreen;
    default:
      return Qt::WindowNoState;
  }
}

}  // namespace

WindowPlacement CurrentPlacement(const QWidget* window) {
  const QRect frame = window->frameGeometry();
  return {frame.x(), frame.y(), frame.width(), frame.height(), StateNumber(window->windowState())};
}

void ApplyPlacement(QWidget* window, const WindowPlacement& placement) {
  const QSize extra = FrameExtra(window);
  window->move(placement.Left, placement.Top);
  window->resize(std::max(placement.Width - extra.width(), 1),
                 std::max(placement.Height - extra.height(), 1));
  window->setWindowState(StatesOf(placement.State));
}

DesktopRect VirtualDesktop() {
  const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
  return {desktop.x(), desktop.y(), desktop.width(), desktop.height()};
}

void SetOuterWidth(QWidget* window, int outerWidth) {
  window->resize(std::max(outerWidth - FrameExtra(window).width(), 1), window->height());
}

}  // namespace lanspotter
