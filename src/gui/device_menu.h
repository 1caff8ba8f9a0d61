#pragma once

#include <QModelIndex>
#include <QPoint>
#include <functional>

class QAbstractItemView;
class QMenu;

namespace lanspotter {

class DeviceRegistry;

// Opens the history of the device in a row of the view.
using HistoryOpener = std::function<void(const QModelIndex& row)>;

// The context menu of the selected devices: open and copy, and, with `history`, "History…" of
// the current row's device. It closes itself and goes when closed; nothing is shown without a
// selection.
QMenu* PopUpDeviceMenu(QAbstractItemView* view, const DeviceRegistry& registry,
                       const QPoint& globalPos, HistoryOpener history = {});

}  // namespace lanspotter
