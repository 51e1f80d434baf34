#include "shell/message_sink.h"

#include "shell/language_table.h"

#include <cstdio>

QString RenderMessage(const CLanguageTable& language, const Message& message) {
    return language.Format(message.text, message.args);
}

MessageAnswer CStderrMessageSink::Show(const Message& message) {
    const QString line = RenderMessage(m_language, message) + u'\n';
    std::fputs(line.toUtf8().constData(), stderr);
    switch (message.buttons) {
    case MessageButtons::Ok:
        return MessageAnswer::Ok;
    case MessageButtons::OkCancel:
    case MessageButtons::YesNoCancel:
        return MessageAnswer::Cancel;
    case MessageButtons::YesNo:
        break;
    }
    return MessageAnswer::No;
}
