#include "gui/dialog_button.h"

#include <QPushButton>

#include "gui/window_placement.h"

namespace lanspotter {

QPushButton* DialogButton(const QString& name, const QString& caption, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  button->setFixedSize(DesignPixels(112), DesignPixels(35));
  return button;
}

}  // namespace lanspotter
