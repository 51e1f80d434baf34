#pragma once
// A message sink for tests: records every message and answers from a script
// (then with the default answer of the buttons shown).

#include "shell/message_sink.h"

#include <deque>
#include <vector>

class RecordingSink : public MessageSink {
public:
    MessageAnswer Show(const Message& message) override;

    void Answer(MessageAnswer answer) { m_script.push_back(answer); }
    const std::vector<Message>& Messages() const { return m_messages; }
    // The keys (or texts) of every message so far, in order.
    std::vector<QString> Texts() const;
    void Clear() { m_messages.clear(); }

private:
    std::vector<Message> m_messages;
    std::deque<MessageAnswer> m_script;
};
