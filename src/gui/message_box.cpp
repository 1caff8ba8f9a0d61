#include "gui/message_box.h"

#include <QMessageBox>
#include <utility>

namespace lanspotter {

namespace {

MessageHandler& Handler() {
  static MessageHandler handler;
  return handler;
}

}  // namespace

void ShowMessage(QWidget* parent, const QString& text, MessageKind kind) {
  if (Handler()) {
    Handler()(text, kind);
    return;
  }
  if (kind == MessageKind::Error) {
    QMessageBox::critical(parent, "LanSpotter", text);
  } else {
    QMessageBox::information(parent, "LanSpotter", text);
  }
}

void SetMessageHandler(MessageHandler handler) {
  Handler() = std::move(handler);
}

}  // namespace lanspotter
