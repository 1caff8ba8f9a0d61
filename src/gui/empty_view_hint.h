#pragma once

#include <QLabel>
#include <cstdint>

class QAbstractItemView;

namespace lanspotter {

// What the device table says while no device has answered on `port`.
QString SearchingHint(std::uint16_t port);

// A text over an item view's viewport, shown while the view's model (behind a proxy, its
// source) has no rows: centred, wrapped, in the palette's placeholder colour, and passing
// clicks on to the view. It follows the model the view has when the hint is made.
class EmptyViewHint : public QLabel {
  Q_OBJECT

 public:
  EmptyViewHint(QAbstractItemView* view, const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Update();

  QAbstractItemView* view_;
};

}  // namespace lanspotter
