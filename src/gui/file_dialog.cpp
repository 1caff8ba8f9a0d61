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

SaveFileAnswer AskSaveFileName(QWidget* parent, const SaveFileQuestion& question) {
  if (Handler()) {
    return Handler()(question);
  }
  QFileDialog dialog(parent, question.caption);
  dialog.setObjectName("saveFileDialog");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(question.filters);
  dialog.setDefaultSuffix(FilterSuffix(question.filters.value(0)));
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                   [&dialog](const QString& filter) {
                     if (const QString suffix = FilterSuffix(filter); !suffix.isEmpty()) {
                       dialog.setDefaultSuffix(suffix);
                     }
                   });
  if (!question.suggestedPath.isEmpty()) {
    dialog.selectFile(question.suggestedPath);
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return {};
  }
  return {dialog.selectedFiles().first(),
          static_cast<int>(question.filters.indexOf(dialog.selectedNameFilter()))};
}

void SetSaveFileNameHandler(SaveFileNameHandler handler) {
  Handler() = std::move(handler);
}

}  // namespace lanspotter
