#pragma once

#include <QTreeView>

namespace lanspotter {

// The device table's view: whole rows, several at once, sorted by a header click. Enter and a
// double click ask to open the selected devices, from the cell they were given on.
class DeviceView : public QTreeView {
  Q_OBJECT

 public:
  explicit DeviceView(QWidget* parent = nullptr);

 signals:
  void openRequested(const QModelIndex& index);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace lanspotter
