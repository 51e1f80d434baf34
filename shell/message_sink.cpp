/*
 * Turns messages into texts and provides the sinks that show nothing or print to standard error;
 * both answer questions with CautiousAnswer.
 */
#include "shell/message_sink.h"

#include "shell/language_table.h"

#include <cstdio>

QString RenderMessage(const CLanguageTable& language, const Message& message) {
    // A rendered text is neither looked up nor formatted.
    return message.rendered ? message.text : language.Format(message.text, message.args);
}

MessageAnswer CautiousAnswer(MessageButtons buttons) {
    switch (buttons) {
    case MessageButtons::Ok:
        return MessageAnswer::Ok;
    case MessageButtons::OkCancel:
    case MessageButtons::YesNoCancel:
        return MessageAnswer::Cancel;
    case MessageButtons::YesNo:
        break;
    }
    // YesNo, and any value outside the enum, gives No.
    return MessageAnswer::No;
}

MessageSink& NullMessageSink() {
    class NullSink : public MessageSink {
    public:
        MessageAnswer Show(const Message& message) override { return CautiousAnswer(message.buttons); }
    };
    // One function-local static, shared by every caller.
    static NullSink sink;
    return sink;
}

MessageAnswer CStderrMessageSink::Show(const Message& message) {
    const QString line = RenderMessage(m_language, message) + u'\n';
    std::fputs(line.toUtf8().constData(), stderr);
    return CautiousAnswer(message.buttons);
}
