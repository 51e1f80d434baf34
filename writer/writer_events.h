#pragma once
// The event the connection monitor posts to the Smart Programming dialog on
// every tick while a download model is attached: the writer's status. (The
// dialog also receives events::WriterConnectionEvent when the writer goes.)

#include <QEvent>

namespace events {

inline constexpr int WriterStatus = QEvent::User + 6;

class WriterStatusEvent : public QEvent {
public:
    WriterStatusEvent(quint16 statusWord, quint32 progress)
        : QEvent(QEvent::Type(WriterStatus)), statusWord(statusWord), progress(progress) {}
    const quint16 statusWord;  // low byte the status code, high byte the command id of the running step
    const quint32 progress;    // 24-bit
};

}  // namespace events
