#include "gui/file_dialog.h"

#include <QFileDialog>
#include <QStringList>
#include <utility>

namespace lanspotter {

namespace {

SaveFileNameHandler& Handler() {
  static SaveFileNameHandler handler;
  return handler;
}

// "json" of "JSON (*.json)": the suffix a name without one gets under that filter.
QString FilterSuffix(const QString& filter) {
  const qsizetype star = filter.indexOf("*.");
  if (star < 0) {
    return {};
  }
  qsizetype end = star + 2;
  while (end < filter.size() && filter[end].isLetterOrNumber()) {
    ++end;
  }
  return filter.mid(star + 2, end - star - 2);
}

}  // namespace

QString AskSaveFileName(QWidget* parent, const QString& caption, const QString& filters,
                        const QString& defaultSuffix) {
  if (Handler()) {
    return Handler()();
  }
  QFileDialog dialog(parent, caption, QString(), filters);
  dialog.setObjectName("saveFileDialog");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(defaultSuffix);
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                   [&dialog](const QString& filter) {
                     if (const QString suffix = FilterSuffix(filter); !suffix.isEmpty()) {
                       dialog.setDefaultSuffix(suffix);
                     }
                   });
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return {};
  }
  return dialog.selectedFiles().first();
}

void SetSaveFileNameHandler(SaveFileNameHandler handler) {
  Handler() = std::move(handler);
}

}  // namespace lanspotter
