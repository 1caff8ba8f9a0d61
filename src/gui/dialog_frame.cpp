#include "gui/dialog_frame.h"

#include <QWidget>

#include "gui/window_placement.h"

namespace lanspotter {

void FixDialogSize(QWidget* dialog, int designWidth, int designHeight) {
  // Never smaller than the layout needs, so that a larger font cannot clip a control.
  const QSize size = QSize(DesignPixels(designWidth), DesignPixels(designHeight))
                         .expandedTo(dialog->minimumSizeHint());
  dialog->setFixedSize(size);
}

}  // namespace lanspotter
