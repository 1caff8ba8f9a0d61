#pragma once

#include <QPoint>

class QAbstractItemView;
class QMenu;

namespace lanspotter {

class DeviceRegistry;

// The context menu of the selected devices: open and copy. It closes itself and goes when
// closed; nothing is shown without a selection.
QMenu* PopUpDeviceMenu(QAbstractItemView* view, const DeviceRegistry& registry,
                       const QPoint& globalPos);

}  // namespace lanspotter
