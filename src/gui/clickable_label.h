#pragma once

#include <QAccessible>
#include <QLabel>
#include <QPixmap>

namespace lanspotter {

// A label (text or picture) that acts on a click, and on Space or Enter once reached with Tab.
// Accessibility tools see a button, or a link, that they can press.
class ClickableLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ClickableLabel(QWidget* parent = nullptr);
  ClickableLabel(const QString& text, QWidget* parent = nullptr);

  // Shows the picture at `path` (gui/picture.h) in `size` logical pixels, drawn for the pixel ratio
  // of the screen it is on, so that it stays sharp at every scale. With `darkPath`, that picture
  // shows instead while the label's background is dark.
  void SetPicture(const QString& path, const QSize& size, const QString& darkPath = {});
  // The picture as drawn now: `size` times the pixel ratio in pixels.
  QPixmap Picture() const;

  void SetAccessibleRole(QAccessible::Role role) { role_ = role; }
  QAccessible::Role AccessibleRole() const { return role_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // The path of the picture for the palette as it is now.
  QString PicturePath() const;

  QString picturePath_;
  QString darkPicturePath_;
  QSize pictureSize_;
  // Drawn again when the pixel ratio or the palette changes.
  mutable QPixmap picture_;
  mutable QString drawnPath_;
  QAccessible::Role role_ = QAccessible::Button;
};

}  // namespace lanspotter
