#pragma once

class QStatusBar;
class QString;

namespace lanspotter {

// Says in the status bar what a command the user gave has done. A label of its own, beside
// the device count: menu status tips and the table's refresh leave it standing.
void ShowStatusNote(QStatusBar* statusBar, const QString& text);

// The note's current text; empty before the first note.
QString StatusNote(QStatusBar* statusBar);

}  // namespace lanspotter
