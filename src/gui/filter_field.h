#pragma once

#include <QLineEdit>

namespace lanspotter {

// The table's filter field. Esc empties it, or, when empty, hands the keyboard back to the
// table; either way the key stays here, so that it never reaches the window's Esc (quit).
// Down, like Tab, goes on to the table.
class FilterField : public QLineEdit {
  Q_OBJECT

 public:
  FilterField(QWidget* table, QWidget* parent);

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QWidget* table_;
};

}  // namespace lanspotter
