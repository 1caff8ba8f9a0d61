#pragma once

class QPushButton;
class QString;
class QWidget;

namespace lanspotter {

// A named push button of the dialogs' common size, 112 by 35 design pixels.
QPushButton* DialogButton(const QString& name, const QString& caption, QWidget* parent);

}  // namespace lanspotter
