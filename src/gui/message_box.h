#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace lanspotter {

enum class MessageKind { Plain, Error };

// Every message box of the program goes through here: a modal box with one OK button, or,
// while a handler is set, the handler instead (tests answer boxes this way).
void ShowMessage(QWidget* parent, const QString& text, MessageKind kind = MessageKind::Plain);

using MessageHandler = std::function<void(const QString& text, MessageKind kind)>;

// An empty handler brings the modal box back.
void SetMessageHandler(MessageHandler handler);

}  // namespace lanspotter
