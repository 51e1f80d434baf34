#pragma once
// What the evaluation board dialog and the command line do with a board, in
// one place: choose a port (open it, ask the board for its version), write
// an image to the board, read one back. Each says how it went through the
// message sink in the plain box titled with the program's name; the caller
// only shows the state. Each step blocks for at most five read time-outs:
// the dialog and the command line run them as jobs on the job runner's
// worker, one at a time, and read the state once the job has ended.

#include "evboard/ev_board_port.h"
#include "shell/message_sink.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

class CEvBoardSession {
public:
    // `frameLength` is the device's L; the ports are listed at once.
    CEvBoardSession(const QString& settingsFile, const QString& device, std::uint16_t frameLength, MessageSink& sink);

    QStringList PortNames() const { return m_port.PortNames(); }
    const QString& Device() const { return m_device; }

    // Another port closes the one open first. "Connect Fail" when the port
    // does not open or no board of the device answers on it.
    bool Connect(const QString& portName);
    bool IsConnected() const { return m_connected; }
    std::uint8_t BoardVersion() const { return m_port.BoardVersion(); }

    // The image's first L bytes (0 beyond its end) to the board.
    bool Write(const QByteArray& image);
    // The board's bytes over the image's first bytes; the image is untouched
    // when the read fails.
    bool Read(QByteArray& image);
    // A read succeeded since the session began, whatever came after it.
    bool ReadDone() const { return m_readDone; }

private:
    void Tell(const char* key) const;

    CEvBoardPort m_port;
    QString m_device;
    std::uint16_t m_frameLength;
    MessageSink& m_sink;
    bool m_connected = false;
    bool m_readDone = false;
};
