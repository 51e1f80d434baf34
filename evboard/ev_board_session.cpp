/*
 * Carries out each board step on the port and reports its outcome through the sink with one fixed
 * message key per result. It keeps the connected and read-done flags that callers read once the
 * job has ended.
 */
#include "evboard/ev_board_session.h"

namespace {

const QString kPlainCaption = QStringLiteral("S_App_Title");

std::span<const std::uint8_t> BytesOf(const QByteArray& image) {
    return {reinterpret_cast<const std::uint8_t*>(image.constData()), std::size_t(image.size())};
}

}  // namespace

CEvBoardSession::CEvBoardSession(const QString& settingsFile, const QString& device, std::uint16_t frameLength,
                                 MessageSink& sink)
    : m_port(settingsFile), m_device(device), m_frameLength(frameLength), m_sink(sink) {
    m_port.SetDeviceName(device);
}

void CEvBoardSession::Tell(const char* key) const { m_sink.Show({QLatin1String(key), {}, kPlainCaption}); }

bool CEvBoardSession::Connect(const QString& portName) {
    // The board is asked for its version only when the port opened. A failed attempt on another
    // port leaves the session disconnected.
    m_connected = m_port.OpenPort(portName) && m_port.QueryBoardVersion();
    if (!m_connected)
        Tell("Connect Fail");
    return m_connected;
}

bool CEvBoardSession::Write(const QByteArray& image) {
    const bool written = m_port.WriteBoardData(BytesOf(image), m_frameLength);
    Tell(written ? "Write to EV Board Sucess" : "Write to EV Board Fail");
    return written;
}

bool CEvBoardSession::Read(QByteArray& image) {
    // The board's bytes go over the image's current bytes, at most min(L, image size) of them, so
    // an empty image takes none.
    const bool read =
        m_port.ReadBoardData({reinterpret_cast<std::uint8_t*>(image.data()), std::size_t(image.size())}, m_frameLength);
    // Once set, this stays set even after later reads fail.
    m_readDone = m_readDone || read;
    Tell(read ? "Read From  EV Board Sucess" : "Read From  EV Board Fail");
    return read;
}
