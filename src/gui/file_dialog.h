#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace lanspotter {

// What the save dialog is asked: its caption, its filters as QFileDialog takes them (the first
// chosen at the start), and the file name it suggests, with the folder it opens in.
struct SaveFileQuestion {
  QString caption;
  QStringList filters;
  QString suggestedPath;
};

// The name given, empty when the user cancelled, and the index of the filter chosen.
struct SaveFileAnswer {
  QString path;
  int filter = 0;
};

// Asks for the name of a file to save, with the dialog's own question before an existing file
// is replaced; a name without a suffix gets that of the chosen filter. While a handler is set,
// the handler answers instead (tests name their files this way).
SaveFileAnswer AskSaveFileName(QWidget* parent, const SaveFileQuestion& question);

using SaveFileNameHandler = std::function<SaveFileAnswer(const SaveFileQuestion&)>;

// An empty handler brings the dialog back.
void SetSaveFileNameHandler(SaveFileNameHandler handler);

}  // namespace lanspotter
