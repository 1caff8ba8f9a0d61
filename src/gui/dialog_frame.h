#pragma once

#include <Qt>

class QWidget;

namespace lanspotter {

// The dialogs' title bar: the caption, the system menu and the close button; no minimise or
// maximise.
inline constexpr Qt::WindowFlags kDialogWindowFlags =
    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// Gives a dialog its designed client size, in design pixels, and keeps it: window managers such
// as openbox offer to maximise every window that can be resized, whatever it asks for.
void FixDialogSize(QWidget* dialog, int designWidth, int designHeight);

}  // namespace lanspotter
