/*
 * Show records each message in order, then answers with the next answer that Answer queued. Once
 * that queue is empty, the answer depends on the buttons shown. Texts gives the recorded texts in
 * the order they arrived.
 */
#include "tests/support/recording_sink.h"

MessageAnswer RecordingSink::Show(const Message& message) {
    m_messages.push_back(message);
    if (!m_script.empty()) {
        const MessageAnswer answer = m_script.front();
        m_script.pop_front();
        return answer;
    }
    // With no scripted answer left: Ok buttons get Ok, YesNo gets No, and any other set gets
    // Cancel.
    return message.buttons == MessageButtons::Ok      ? MessageAnswer::Ok
           : message.buttons == MessageButtons::YesNo ? MessageAnswer::No
                                                      : MessageAnswer::Cancel;
}

std::vector<QString> RecordingSink::Texts() const {
    std::vector<QString> texts;
    for (const Message& message : m_messages)
        texts.push_back(message.text);
    return texts;
}
