#pragma once

#include <QDate>
#include <QString>
#include <string>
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

// The name the save dialog suggests: "lanspotter-YYYY-MM-DD.csv" in `folder`, or in the user's
// documents folder while none was used yet (or the one used is gone).
QString SuggestedListPath(const std::string& folder, const QDate& today);

// What a save needs beyond the table: the folder used last and whether silent devices are kept
// (the list then tells which are silent).
struct SaveListContext {
  std::string lastFolder;
  bool keepSilent = false;
  QDate today;
};

// "Save list as…": asks for a file name and writes the devices of the rows of `model` (their
// addresses in column `addressColumn`) to it, as CSV or JSON by the name's suffix, CSV with a
// byte order mark when "CSV for Excel" is chosen; a failure, or a name of neither kind, is told
// in a message box. The records come from `registry` as it is once the name is given.
// Returns the folder the list was saved in, empty when nothing was saved.
std::string SaveShownList(QWidget* parent, const QAbstractItemModel& model, int addressColumn,
                          const DeviceRegistry& registry, const SaveListContext& context);

}  // namespace lanspotter
