#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace lanspotter {

// Plain informs, Refusal says why something the user asked for was not done (a warning),
// Error reports a failure.
enum class MessageKind { Plain, Refusal, Error };

// Every message box of the program goes through here: a modal box with one OK button, or,
// while a handler is set, the handler instead (tests answer boxes this way).
void ShowMessage(QWidget* parent, const QString& text, MessageKind kind = MessageKind::Plain);

using MessageHandler = std::function<void(const QString& text, MessageKind kind)>;

// An empty handler brings the modal box back.
void SetMessageHandler(MessageHandler handler);

// A modal question with Yes and No, No the default; true for Yes. While a handler is set, the
// handler answers instead.
bool AskQuestion(QWidget* parent, const QString& text);

using QuestionHandler = std::function<bool(const QString& text)>;

// An empty handler brings the modal question back.
void SetQuestionHandler(QuestionHandler handler);

}  // namespace lanspotter
