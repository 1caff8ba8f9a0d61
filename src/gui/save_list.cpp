#include "gui/save_list.h"

#include <QAbstractItemModel>
#include <QDir>
#include <string>
#include <unordered_map>

#include "gui/device_list_file.h"
#include "gui/file_dialog.h"
#include "gui/message_box.h"

namespace lanspotter {

std::vector<DeviceRecord> DevicesInRowOrder(const QAbstractItemModel& model, int addressColumn,
                                            const std::vector<DeviceRecord>& devices) {
  std::unordered_map<std::string, const DeviceRecord*> byAddress;
  for (const DeviceRecord& device : devices) {
    byAddress.emplace(device.IPAddress, &device);
  }
  std::vector<DeviceRecord> inOrder;
  for (int row = 0; row < model.rowCount(); ++row) {
    const std::string address =
        model.data(model.index(row, addressColumn)).toString().toStdString();
    if (const auto found = byAddress.find(address); found != byAddress.end()) {
      inOrder.push_back(*found->second);
    }
  }
  return inOrder;
}

void SaveShownList(QWidget* parent, const QAbstractItemModel& model, int addressColumn,
                   const DeviceRegistry& registry) {
  const QString name = AskSaveFileName(parent, "Save list as", "CSV (*.csv);;JSON (*.json)", "csv");
  if (name.isEmpty()) {
    return;
  }
  const std::string path = QDir::toNativeSeparators(name).toStdString();
  const std::optional<ListFormat> format = ListFormatForName(path);
  if (!format) {
    // Another suffix is never written as one of the two: the file would pass for what it is not.
    ShowMessage(parent, "Please choose a name ending in .csv or .json; nothing was saved.",
                MessageKind::Error);
    return;
  }
  std::string error;
  if (!SaveDeviceList(path, DevicesInRowOrder(model, addressColumn, registry.Snapshot()), *format,
                      error)) {
    ShowMessage(parent, QString::fromStdString(error), MessageKind::Error);
  }
}

}  // namespace lanspotter
