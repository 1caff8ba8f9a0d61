#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace lanspotter {

// Asks for the name of a file to save, with the dialog's own question before an existing file
// is replaced; `filters` as QFileDialog takes them, the first chosen, `defaultSuffix` added to
// a name without one. An empty text when the user cancels. While a handler is set, the handler
// answers instead (tests name their files this way).
QString AskSaveFileName(QWidget* parent, const QString& caption, const QString& filters,
                        const QString& defaultSuffix);

using SaveFileNameHandler = std::function<QString()>;

// An empty handler brings the dialog back.
void SetSaveFileNameHandler(SaveFileNameHandler handler);

}  // namespace lanspotter
