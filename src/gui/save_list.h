#pragma once

#include <vector>

#include "discovery/receiver.h"

class QAbstractItemModel;
class QWidget;

namespace lanspotter {

// The devices of the rows of `model`, in its row order, as `devices` has them: each row's
// address (column `addressColumn`) looked up there. Rows whose device has gone meanwhile are
// left out. Works for any model over the table, a sorting or filtering one included.
std::vector<DeviceRecord> DevicesInRowOrder(const QAbstractItemModel& model, int addressColumn,
                                            const std::vector<DeviceRecord>& devices);

// "Save list as…": asks for a file name and writes the devices of the rows of `model` (their
// addresses in column `addressColumn`) to it, as CSV or JSON by the name's suffix; a failure,
// or a name of neither kind, is told in a message box.
// The records come from `registry` as it is once the name is given.
void SaveShownList(QWidget* parent, const QAbstractItemModel& model, int addressColumn,
                   const DeviceRegistry& registry);

}  // namespace lanspotter
