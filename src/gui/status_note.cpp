#include "gui/status_note.h"

#include <QLabel>
#include <QStatusBar>

namespace lanspotter {

namespace {

QLabel* NoteLabel(QStatusBar* statusBar) {
  if (auto* label = statusBar->findChild<QLabel*>("StatusNote")) {
    return label;
  }
  auto* label = new QLabel(statusBar);
  label->setObjectName("StatusNote");
  label->setAccessibleName("Last command");
  // Notes may carry what a server said: never read as markup.
  label->setTextFormat(Qt::PlainText);
  statusBar->addPermanentWidget(label);
  return label;
}

}  // namespace

void ShowStatusNote(QStatusBar* statusBar, const QString& text) {
  NoteLabel(statusBar)->setText(text);
}

QString StatusNote(QStatusBar* statusBar) {
  auto* label = statusBar->findChild<QLabel*>("StatusNote");
  return label != nullptr ? label->text() : QString();
}

}  // namespace lanspotter
