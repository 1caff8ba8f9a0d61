#include "gui/filter_field.h"

#include <QKeyEvent>

namespace lanspotter {

FilterField::FilterField(QWidget* table, QWidget* parent) : QLineEdit(parent), table_(table) {
  setPlaceholderText("Filter");
  setClearButtonEnabled(true);
  setAccessibleName("Filter");
  setAccessibleDescription("Shows only the devices that contain this text");
}

bool FilterField::event(QEvent* event) {
  // Claims Esc before the window's shortcut sees it.
  if (event->type() == QEvent::ShortcutOverride &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
      static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
    event->accept();
    return true;
  }
  return QLineEdit::event(event);
}

void FilterField::keyPressEvent(QKeyEvent* event) {
  if (event->modifiers() == Qt::NoModifier && event->key() == Qt::Key_Escape) {
    if (text().isEmpty()) {
      table_->setFocus(Qt::ShortcutFocusReason);
    } else {
      clear();
    }
    event->accept();
    return;
  }
  if (event->modifiers() == Qt::NoModifier && event->key() == Qt::Key_Down) {
    table_->setFocus(Qt::TabFocusReason);
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

}  // namespace lanspotter
