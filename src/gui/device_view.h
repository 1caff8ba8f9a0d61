#pragma once

#include <QTreeView>

namespace lanspotter {

class DeviceHeader;

// The device table's view: whole rows, several at once, sorted by a header click. Enter and a
// double click ask to open the selected devices, from the cell they were given on. A right
// click, the Menu key and Shift+F10 ask for the context menu. Taking the focus without a
// current row makes the first row shown current and selected.
class DeviceView : public QTreeView {
  Q_OBJECT

 public:
  explicit DeviceView(QWidget* parent = nullptr);

  DeviceHeader* Header() const { return header_; }

 signals:
  void openRequested(const QModelIndex& index);
  void menuRequested(const QPoint& globalPos);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // From the keyboard, the table never has the focus without a current row: Enter and the
  // function keys then act on the first row shown.
  void focusInEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  DeviceHeader* header_;
};

}  // namespace lanspotter
