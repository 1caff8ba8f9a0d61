#pragma once

#include <QLabel>

namespace lanspotter {

// A label (text or picture) that acts on a click.
class ClickableLabel : public QLabel {
  Q_OBJECT

 public:
  using QLabel::QLabel;

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace lanspotter
