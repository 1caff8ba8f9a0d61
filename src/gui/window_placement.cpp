#include "gui/window_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <optional>

#include "config/screen_fit.h"

namespace lanspotter {

namespace {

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

// Where a window's frame is wanted: its corner and outer size (a size not given keeps the
// client size), or centred on another window's frame.
struct FramePlan {
  QPoint corner;
  std::optional<int> outerWidth;
  std::optional<int> outerHeight;
  QPointer<const QWidget> centreOn;
};

void PlaceFrame(QWidget* window, const FramePlan& plan) {
  const QMargins frame = FrameMargins(window);
  const int width = plan.outerWidth ? std::max(*plan.outerWidth - frame.left() - frame.right(), 1)
                                    : window->width();
  const int height = plan.outerHeight
                         ? std::max(*plan.outerHeight - frame.top() - frame.bottom(), 1)
                         : window->height();
  if (!CanPlaceWindows()) {
    window->resize(width, height);
    return;
  }
  // The client rectangle, so that Qt needs no frame of its own reckoning.
  window->setGeometry(plan.corner.x() + frame.left(), plan.corner.y() + frame.top(), width, height);
}

}  // namespace

// Before the window manager has framed a window, Qt knows no frame: a placement made then puts
// the client area where the frame's corner belongs and gives the client the outer size, and the
// window creeps by its frame on every start. The keeper makes the placement again as soon as
// the frame is known, once.
class FrameKeeper : public QObject {
  Q_OBJECT

 public:
  FrameKeeper(QWidget* window, FramePlan plan)
      : QObject(window), window_(window), plan_(std::move(plan)) {
    window->windowHandle()->installEventFilter(this);
  }

  FramePlan& Plan() { return plan_; }

  static FrameKeeper* Of(const QWidget* window) {
    return window->findChild<FrameKeeper*>(QString(), Qt::FindDirectChildrenOnly);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const auto type = event->type();
    if (!done_ && watched == window_->windowHandle() &&
        (type == QEvent::Expose || type == QEvent::Move || type == QEvent::Resize) &&
        !FrameMargins(window_).isNull()) {
      done_ = true;
      // Not inside the window system's event: the new geometry goes out after it.
      QMetaObject::invokeMethod(
          this,
          [this] {
            // Off the window first, so that the placement below finds no keeper to replace.
            setParent(nullptr);
            if (plan_.centreOn != nullptr) {
              CentreOnWindow(window_, plan_.centreOn);
            } else {
              PlaceFrame(window_, plan_);
            }
            deleteLater();
          },
          Qt::QueuedConnection);
    }
    return false;
  }

 private:
  QWidget* window_;
  FramePlan plan_;
  bool done_ = false;
};

namespace {

// A placement just made is made again once the window is framed, when it is not yet.
void KeepUntilFramed(QWidget* window, const FramePlan& plan) {
  delete FrameKeeper::Of(window);
  if (window->windowHandle() != nullptr && FrameMargins(window).isNull()) {
    new FrameKeeper(window, plan);
  }
}

}  // namespace

bool CanPlaceWindows() {
  return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

QMargins FrameMargins(const QWidget* window) {
  // Asked of the window itself: QWidget::frameGeometry() can still hold a frame of zero after
  // the window manager framed the window.
  const QWindow* handle = window->windowHandle();
  const QMargins frame = handle != nullptr ? handle->frameMargins() : QMargins();
  // While the window manager is still building the frame, Qt can measure a frame window that
  // has no size yet (sides below zero), or one that has its size while the client still sits
  // at its corner (left and top zero, the whole frame put on right and bottom). Neither is the
  // frame yet; a placement made with it would stand off by the title bar.
  if (frame.left() < 0 || frame.top() < 0 || frame.right() < 0 || frame.bottom() < 0 ||
      (frame.left() == 0 && frame.top() == 0)) {
    return {};
  }
  return frame;
}

QRect OuterGeometry(const QWidget* window) {
  return window->geometry().marginsAdded(FrameMargins(window));
}

WindowPlacement CurrentPlacement(const QWidget* window) {
  const QRect frame = OuterGeometry(window);
  return {frame.x(), frame.y(), frame.width(), frame.height(), StateNumber(window->windowState())};
}

void ApplyPlacement(QWidget* window, const WindowPlacement& placement,
                    const WindowPlacement& current) {
  FramePlan plan;
  plan.corner = QPoint(placement.Left, placement.Top);
  if (placement.Width != current.Width) {
    plan.outerWidth = placement.Width;
  }
  if (placement.Height != current.Height) {
    plan.outerHeight = placement.Height;
  }
  PlaceFrame(window, plan);
  window->setWindowState(StatesOf(placement.State));
  // A maximised or minimised window is the window manager's to place.
  if (placement.State == 0) {
    KeepUntilFramed(window, plan);
  }
}

DesktopRect VirtualDesktop() {
  const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
  return {desktop.x(), desktop.y(), desktop.width(), desktop.height()};
}

DesktopRect AvailableArea(const QScreen* screen) {
  const QRect area = screen->availableGeometry();
  return {area.x(), area.y(), area.width(), area.height()};
}

WindowPlacement FitOnScreen(const WindowPlacement& placement) {
  const QPoint centre(placement.Left + placement.Width / 2, placement.Top + placement.Height / 2);
  const QScreen* screen = QGuiApplication::screenAt(centre);
  if (screen == nullptr) {
    screen = QGuiApplication::primaryScreen();
  }
  return FitInside(placement, AvailableArea(screen));
}

void SetOuterWidth(QWidget* window, int outerWidth) {
  // The width grows to the right; a frame that would pass the screen's edge is capped to the
  // screen and, where the program may place windows, moved back onto it.
  const QRect outer = OuterGeometry(window);
  const WindowPlacement fitted = FitInside({outer.x(), outer.y(), outerWidth, outer.height(), 0},
                                           AvailableArea(window->screen()));
  if (FrameKeeper* keeper = FrameKeeper::Of(window)) {
    keeper->Plan().outerWidth = fitted.Width;
    keeper->Plan().corner.setX(fitted.Left);
  }
  const QMargins frame = FrameMargins(window);
  window->resize(std::max(fitted.Width - frame.left() - frame.right(), 1), window->height());
  // A window's position is its frame's corner.
  if (CanPlaceWindows() && fitted.Left != outer.x()) {
    window->move(fitted.Left, window->y());
  }
}

void CentreOnWindow(QWidget* window, const QWidget* on) {
  if (on == nullptr) {
    return;
  }
  QMargins frame = FrameMargins(window);
  const bool framed = !frame.isNull();
  if (!framed) {
    frame = FrameMargins(on);
  }
  const QSize outer = window->size().grownBy(frame);
  const QRect target = OuterGeometry(on);
  const QPoint corner(target.x() + (target.width() - outer.width()) / 2,
                      target.y() + (target.height() - outer.height()) / 2);
  window->setGeometry(QRect(corner + QPoint(frame.left(), frame.top()), window->size()));
  FramePlan plan;
  plan.centreOn = on;
  KeepUntilFramed(window, plan);
}

}  // namespace lanspotter

#include "window_placement.moc"
