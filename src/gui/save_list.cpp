#include "gui/save_list.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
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

QString SuggestedListPath(const std::string& folder, const QDate& today) {
  QString dir = QString::fromStdString(folder);
  if (dir.isEmpty() || !QFileInfo(dir).isDir()) {
    dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  }
  return QDir(dir).filePath("lanspotter-" + today.toString(Qt::ISODate) + ".csv");
}

std::string SaveShownList(QWidget* parent, const QAbstractItemModel& model, int addressColumn,
                          const DeviceRegistry& registry, const SaveListContext& context) {
  // Excel reads a CSV file without the byte order mark in the system's code page.
  constexpr int kExcelCsv = 1;
  const QStringList filters{"CSV (*.csv)", "CSV for Excel (UTF-8 with BOM) (*.csv)",
                            "JSON (*.json)"};
  const SaveFileAnswer answer = AskSaveFileName(
      parent, {"Save list as", filters, SuggestedListPath(context.lastFolder, context.today)});
  if (answer.path.isEmpty()) {
    return {};
  }
  const std::string path = QDir::toNativeSeparators(answer.path).toStdString();
  const std::optional<ListFormat> format = ListFormatForName(path);
  if (!format) {
    // Another suffix is never written as one of the two: the file would pass for what it is not.
    ShowMessage(parent, "Please choose a name ending in .csv or .json; nothing was saved.",
                MessageKind::Refusal);
    return {};
  }
  const ListFileOptions options{
      answer.filter == kExcelCsv,
      context.keepSilent ? SilentField::Written : SilentField::Omitted,
  };
  std::string error;
  if (!SaveDeviceList(path, DevicesInRowOrder(model, addressColumn, registry.Snapshot()), *format,
                      error, options)) {
    ShowMessage(parent, QString::fromStdString(error), MessageKind::Error);
    return {};
  }
  return QDir::toNativeSeparators(QFileInfo(answer.path).absolutePath()).toStdString();
}

}  // namespace lanspotter
