#include "gui/message_box.h"

#include <QMessageBox>
#include <utility>

namespace lanspotter {

namespace {

MessageHandler& Handler() {
  static MessageHandler handler;
  return handler;
}

QuestionHandler& Questions() {
  static QuestionHandler handler;
  return handler;
}

}  // namespace

void ShowMessage(QWidget* parent, const QString& text, MessageKind kind) {
  if (Handler()) {
    Handler()(text, kind);
    return;
  }
  // Plain text: a message may quote what a device sent, which must not pass for markup.
  const QMessageBox::Icon icon = kind == MessageKind::Error     ? QMessageBox::Critical
                                 : kind == MessageKind::Refusal ? QMessageBox::Warning
                                                                : QMessageBox::Information;
  QMessageBox box(icon, "LanSpotter", text, QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void SetMessageHandler(MessageHandler handler) {
  Handler() = std::move(handler);
}

bool AskQuestion(QWidget* parent, const QString& text) {
  if (Questions()) {
    return Questions()(text);
  }
  QMessageBox box(QMessageBox::Question, "LanSpotter", text, QMessageBox::Yes | QMessageBox::No,
                  parent);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

void SetQuestionHandler(QuestionHandler handler) {
  Questions() = std::move(handler);
}

}  // namespace lanspotter
