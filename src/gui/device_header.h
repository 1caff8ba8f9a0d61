#pragma once

#include <QHeaderView>

namespace lanspotter {

// The device table's header, usable from the keyboard as well as the mouse: Tab reaches it,
// Left and Right (Home, End) move among the shown columns, Space or Enter sorts by the current
// one as a click does, and the Menu key or Shift+F10 asks for the column menu under it, as a
// right click does.
class DeviceHeader : public QHeaderView {
  Q_OBJECT

 public:
  explicit DeviceHeader(QWidget* parent = nullptr);

  // The logical index of the column the keyboard is on, or -1 without a shown column.
  int CurrentSection() const;

 signals:
  // A right click, the Menu key or Shift+F10: the column menu at `globalPos`.
  void columnMenuRequested(const QPoint& globalPos);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  // Moves the keyboard's column to the shown one `visual` or the next shown after it
  // (before it when `step` is negative).
  void MoveTo(int visual, int step);
  // Below the current column's caption, where a menu asked for by key opens.
  QPoint BelowCurrent() const;

  int currentVisual_ = 0;
};

}  // namespace lanspotter
