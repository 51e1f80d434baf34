#pragma once
// Every event of the program's own: posted to the main window and the Smart
// Programming dialog by worker threads, pages and the print view. Texts
// travel by value, so the receiver owns its copy. Each carries the meaning
// of one notification of the original design.

#include "shell/window_contracts.h"

#include <QEvent>
#include <QString>

#include <optional>

class QPainter;
class QRect;

namespace events {

enum Type : int {
    ShowMessage = QEvent::User + 1,          // show a text in a message box
    AppendWriterMessage = QEvent::User + 2,  // append to the programming page's message pane
    WriterConnection = QEvent::User + 4,     // writer plugged in or pulled out
    DrawApprovalSheet = QEvent::User + 5,    // sent, not posted: draw the approval sheet
    WriterStatus = QEvent::User + 6,         // to the Smart Programming dialog: the writer's status
    FirmwareNotice = QEvent::User + 7,       // show a text, then check the firmware
    ResizeRequest = QEvent::User + 8,        // the parameters page wants this size
};

// ShowMessage and FirmwareNotice: an error box or a notice box with the text.
class TextNoticeEvent : public QEvent {
public:
    TextNoticeEvent(events::Type type, bool isError, QString text)
        : QEvent(QEvent::Type(type)), isError(isError), text(std::move(text)) {}
    const bool isError;
    const QString text;
};

class AppendWriterMessageEvent : public QEvent {
public:
    explicit AppendWriterMessageEvent(QString text)
        : QEvent(QEvent::Type(AppendWriterMessage)), text(std::move(text)) {}
    const QString text;
};

// The writer found ready for use, or nothing when it has gone.
class WriterConnectionEvent : public QEvent {
public:
    explicit WriterConnectionEvent(std::optional<ConnectedWriter> writer)
        : QEvent(QEvent::Type(WriterConnection)), writer(std::move(writer)), connected(this->writer.has_value()) {}
    const std::optional<ConnectedWriter> writer;
    const bool connected;
};

class DrawApprovalSheetEvent : public QEvent {
public:
    DrawApprovalSheetEvent(QPainter& painter, const QRect& page)
        : QEvent(QEvent::Type(DrawApprovalSheet)), painter(painter), page(page) {}
    QPainter& painter;
    const QRect& page;
};

// On every monitor tick while a download model is attached; the dialog also
// receives WriterConnectionEvent when the writer goes.
class WriterStatusEvent : public QEvent {
public:
    WriterStatusEvent(quint16 statusWord, quint32 progress)
        : QEvent(QEvent::Type(WriterStatus)), statusWord(statusWord), progress(progress) {}
    const quint16 statusWord;  // low byte the status code, high byte the command id of the running step
    const quint32 progress;    // 24-bit
};

// Wanted client width and page height in pixels.
class ResizeRequestEvent : public QEvent {
public:
    ResizeRequestEvent(int width, int height) : QEvent(QEvent::Type(ResizeRequest)), width(width), height(height) {}
    const int width;
    const int height;
};

}  // namespace events
