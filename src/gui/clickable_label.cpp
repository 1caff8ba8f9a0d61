#include "gui/clickable_label.h"

#include <QAccessibleWidget>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

#include "gui/picture.h"

namespace lanspotter {

namespace {

// A label reports itself as static text or a graphic; this one acts, and says so.
class ClickableAccessible : public QAccessibleWidget {
 public:
  explicit ClickableAccessible(ClickableLabel* label)
      : QAccessibleWidget(label, label->AccessibleRole()) {}

  // The label's role as it is now: it may be set after the interface was made.
  QAccessible::Role role() const override {
    return static_cast<const ClickableLabel*>(object())->AccessibleRole();
  }

  QStringList actionNames() const override {
    return QStringList(pressAction()) + QAccessibleWidget::actionNames();
  }

  void doAction(const QString& action) override {
    if (action == pressAction()) {
      emit static_cast<ClickableLabel*>(widget())->clicked();
      return;
    }
    QAccessibleWidget::doAction(action);
  }
};

QAccessibleInterface* ClickableLabelAccessible(const QString& className, QObject* object) {
  if (className == QLatin1String(ClickableLabel::staticMetaObject.className()) &&
      object->isWidgetType()) {
    return new ClickableAccessible(static_cast<ClickableLabel*>(object));
  }
  return nullptr;
}

}  // namespace

ClickableLabel::ClickableLabel(QWidget* parent) : ClickableLabel(QString(), parent) {}

ClickableLabel::ClickableLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  static const bool accessibleInstalled = [] {
    QAccessible::installFactory(ClickableLabelAccessible);
    return true;
  }();
  Q_UNUSED(accessibleInstalled);
  setFocusPolicy(Qt::StrongFocus);
}

void ClickableLabel::SetPicture(const QString& path, const QSize& size, const QString& darkPath) {
  picturePath_ = path;
  darkPicturePath_ = darkPath;
  pictureSize_ = size;
  picture_ = {};
  updateGeometry();
  update();
}

QString ClickableLabel::PicturePath() const {
  // Dark is a background darker than middle grey, whatever the desktop calls its theme.
  const bool dark = palette().color(backgroundRole()).lightnessF() < 0.5;
  return dark && !darkPicturePath_.isEmpty() ? darkPicturePath_ : picturePath_;
}

QPixmap ClickableLabel::Picture() const {
  const qreal ratio = devicePixelRatioF();
  const QString path = PicturePath();
  if (!path.isEmpty() &&
      (picture_.isNull() || picture_.devicePixelRatio() != ratio || drawnPath_ != path)) {
    picture_ = QPixmap::fromImage(DrawPicture(path, pictureSize_ * ratio));
    picture_.setDevicePixelRatio(ratio);
    drawnPath_ = path;
  }
  return picture_;
}

void ClickableLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) {
    update();
  }
}

QSize ClickableLabel::sizeHint() const {
  if (picturePath_.isEmpty()) {
    return QLabel::sizeHint();
  }
  const QMargins margins = contentsMargins();
  return pictureSize_.grownBy(margins);
}

QSize ClickableLabel::minimumSizeHint() const {
  return picturePath_.isEmpty() ? QLabel::minimumSizeHint() : sizeHint();
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    emit clicked();
  }
  QLabel::mouseReleaseEvent(event);
}

void ClickableLabel::keyPressEvent(QKeyEvent* event) {
  if (event->modifiers() == Qt::NoModifier &&
      (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
       event->key() == Qt::Key_Enter)) {
    emit clicked();
    return;
  }
  QLabel::keyPressEvent(event);
}

void ClickableLabel::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  if (!picturePath_.isEmpty()) {
    QPainter painter(this);
    painter.drawPixmap(
        QStyle::alignedRect(layoutDirection(), alignment(), pictureSize_, contentsRect()),
        Picture());
  }
  if (hasFocus()) {
    // A label draws no focus of its own: without this the keyboard user cannot see it.
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.backgroundColor = palette().color(backgroundRole());
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
  }
}

}  // namespace lanspotter
