#pragma once
// Every message the program shows goes through a sink: model code reports,
// the front end decides how to show. The window sink is LocalizedMessageBox,
// the command line prints, tests record and answer from a script.

#include "platform/text_format.h"

#include <QString>

class CLanguageTable;

enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageAnswer { Ok, Cancel, Yes, No };

// Caption keys: errors, questions and notices, success notices.
inline const QString kErrorCaption = QStringLiteral("S_Err_MsgBoxTitle");
inline const QString kQuestionCaption = QStringLiteral("S_Err_MsgBoxTitle2");
inline const QString kSuccessCaption = QStringLiteral("S_Err_MsgBoxTitle3");

struct Message {
    QString text;  // a language key, or a literal text (a missing key shows as itself)
    platform::TextArgs args = {};
    QString captionKey = kErrorCaption;
    MessageButtons buttons = MessageButtons::Ok;
    // The text is already in the user's language and formatted (a writer's
    // notice, a last-error text): shown as it stands, never looked up again.
    bool rendered = false;
};

// A text the user reads as it stands.
inline Message RenderedText(QString text, QString captionKey = kErrorCaption) {
    return {std::move(text), {}, std::move(captionKey), MessageButtons::Ok, true};
}

class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual MessageAnswer Show(const Message& message) = 0;
};

// Shows nothing and answers questions with what changes nothing (No, or
// Cancel): for models used where nobody is told, such as benchmarks.
MessageSink& NullMessageSink();

// The answer that changes nothing for the message's buttons.
MessageAnswer CautiousAnswer(MessageButtons buttons);

// The text a user reads: the key looked up in the current language, with the
// arguments formatted in.
QString RenderMessage(const CLanguageTable& language, const Message& message);

// For the command line: messages go to standard error in the current language;
// questions take the answer that changes nothing (No, or Cancel).
class CStderrMessageSink : public MessageSink {
public:
    explicit CStderrMessageSink(const CLanguageTable& language) : m_language(language) {}
    MessageAnswer Show(const Message& message) override;

private:
    const CLanguageTable& m_language;
};
