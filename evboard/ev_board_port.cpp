#include "evboard/ev_board_port.h"

#include "evboard/evboard_protocol.h"
#include "evboard/port_announcement.h"
#include "platform/profile.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSerialPortInfo>
#include <QThread>

#include <algorithm>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace protocol = evboard_protocol;

namespace {

const QString kPortsSection = QStringLiteral("EvBoardPorts");
constexpr std::size_t kMaxPorts = 256;
// Start, 8 data bits and a stop bit per byte.
constexpr int kBitsPerByte = 10;

// Unix 98 pseudo-terminal slaves (/dev/pts/N) use these major numbers.
constexpr unsigned kFirstPtySlaveMajor = 136;
constexpr unsigned kLastPtySlaveMajor = 143;

// The serial port and the notifiers it makes belong to the thread of the
// exchange for as long as it runs, and to no thread between exchanges, so
// that each may run on a job's worker. A nested exchange finds the port
// held already and leaves it to the outer one.
class HeldPort {
public:
    explicit HeldPort(QSerialPort& port) : m_port(port), m_taken(port.thread() == nullptr) {
        if (m_taken)
            m_port.moveToThread(QThread::currentThread());
    }
    ~HeldPort() {
        if (m_taken)
            m_port.moveToThread(nullptr);
    }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;

private:
    QSerialPort& m_port;
    const bool m_taken;
};

bool IsCharacterDevice(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISCHR(info.st_mode);
}

bool IsPseudoTerminal(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && major(info.st_rdev) >= kFirstPtySlaveMajor &&
           major(info.st_rdev) <= kLastPtySlaveMajor;
}

// Where a name outside the list leads, as the serial port itself resolves it.
QString SystemLocation(const QString& name) {
    if (name.startsWith(u'/') || name.startsWith(QLatin1String("./")) || name.startsWith(QLatin1String("../")))
        return name;
    return QStringLiteral("/dev/") + name;
}

bool StartsWith(const QByteArray& bytes, std::span<const std::uint8_t> prefix) {
    return bytes.size() >= qsizetype(prefix.size()) &&
           std::equal(prefix.begin(), prefix.end(), reinterpret_cast<const std::uint8_t*>(bytes.constData()));
}

std::vector<std::uint8_t> Request(std::uint16_t number, std::uint8_t command) {
    const protocol::Header header = protocol::MakeHeader(protocol::kRequestMark, number, command);
    return {header.begin(), header.end()};
}

}  // namespace

CEvBoardPort::CEvBoardPort(QString settingsFile) : m_settingsFile(std::move(settingsFile)) {
    m_port.moveToThread(nullptr);
    EnumeratePorts();
}

CEvBoardPort::~CEvBoardPort() { ClosePort(); }

int CEvBoardPort::EnumeratePorts() {
    m_ports.clear();
    const auto add = [this](const QString& name, const QString& location) {
        const bool known =
            std::any_of(m_ports.begin(), m_ports.end(), [&name](const Port& port) { return port.name == name; });
        if (!known && m_ports.size() < kMaxPorts)
            m_ports.push_back({name, location});
    };
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        add(info.portName(), info.systemLocation());
    for (int key = 0;; ++key) {
        const QString path = platform::ReadProfileString(m_settingsFile, kPortsSection, QString::number(key));
        if (path.isEmpty())
            break;
        add(path, path);
    }
    for (const auto& port : port_announcement::ListAnnouncedPorts(port_announcement::Folder()))
        add(QFile::decodeName(port.name.c_str()), QFile::decodeName(port.path.c_str()));
    return int(m_ports.size());
}

QStringList CEvBoardPort::PortNames() const {
    QStringList names;
    for (const Port& port : m_ports)
        names << port.name;
    names.sort(Qt::CaseInsensitive);
    return names;
}

QString CEvBoardPort::LocationOf(const QString& portName) const {
    for (const Port& port : m_ports)
        if (port.name == portName)
            return port.location;
    return SystemLocation(portName);
}

bool CEvBoardPort::OpenPort(const QString& portName) {
    const HeldPort held(m_port);
    ClosePort();
    const QString location = LocationOf(portName);
    // A name from outside may lead anywhere: no file, pipe or socket is ever
    // opened, and what opens must be a terminal before a byte goes out.
    if (!IsCharacterDevice(location))
        return false;
    m_port.setPortName(location);
    if (!m_port.open(QIODevice::ReadWrite))
        return false;
    if (!::isatty(int(m_port.handle())) || !SetLine() || !Purge()) {
        ClosePort();
        return false;
    }
    return true;
}

bool CEvBoardPort::SetLine() {
    // A pseudo-terminal has no modem-control lines, so it refuses any change
    // of RTS for want of the line, not for a fault; the line settings that
    // follow must still take. A real port must take all of them.
    if (!m_port.setRequestToSend(false)) {
        if (!IsPseudoTerminal(int(m_port.handle())))
            return false;
        m_port.clearError();
    }
    return m_port.setBaudRate(protocol::kBaudRate) && m_port.setDataBits(QSerialPort::Data8) &&
           m_port.setParity(QSerialPort::NoParity) && m_port.setStopBits(QSerialPort::OneStop);
}

void CEvBoardPort::ClosePort() {
    const HeldPort held(m_port);
    if (!m_port.isOpen())
        return;
    m_port.setRequestToSend(false);
    m_port.clear();
    m_port.close();
    m_port.clearError();
}

void CEvBoardPort::SetDeviceName(const QString& name) { m_deviceName = name; }

std::uint16_t CEvBoardPort::DeviceNumber() const { return protocol::DeviceNumber(m_deviceName.toStdString()); }

bool CEvBoardPort::Purge() {
    if (!m_port.isOpen() || !m_port.clear())
        return false;
    m_port.clearError();
    return true;
}

bool CEvBoardPort::Send(const std::vector<std::uint8_t>& frame) {
    const qint64 size = qint64(frame.size());
    if (m_port.write(reinterpret_cast<const char*>(frame.data()), size) != size)
        return false;
    // The board's writes have no time-out: at 9600 baud a frame is gone in
    // well under a second. The bound only keeps a port that stopped taking
    // bytes from holding the program.
    const QDeadlineTimer deadline(size * kBitsPerByte * 1000 / protocol::kBaudRate + protocol::kReadTimeoutMs);
    while (m_port.bytesToWrite() > 0)
        if (!m_port.waitForBytesWritten(int(deadline.remainingTime())))
            return false;
    return true;
}

QByteArray CEvBoardPort::Receive(qsizetype count) {
    const QDeadlineTimer deadline(protocol::kReadTimeoutMs);
    QByteArray bytes = m_port.read(count);
    while (bytes.size() < count && m_port.waitForReadyRead(int(deadline.remainingTime())))
        bytes += m_port.read(count - bytes.size());
    return bytes;
}

bool CEvBoardPort::QueryBoardVersion() {
    const HeldPort held(m_port);
    const std::uint16_t number = DeviceNumber();
    if (number == 0 || !Purge() || !Send(Request(number, protocol::kVersionQuery)))
        return false;
    // The reply's last byte is the version, so only the first three are known.
    const protocol::Header expected = protocol::MakeHeader(protocol::kReplyMark, number, 0);
    for (int attempt = 0; attempt < protocol::kAttempts; ++attempt) {
        const QByteArray reply = Receive(qsizetype(protocol::kHeaderBytes));
        // A reply cut short carries no version to take.
        if (reply.size() == qsizetype(protocol::kHeaderBytes) && StartsWith(reply, std::span(expected).first(3))) {
            m_boardVersion = std::uint8_t(reply[3]);
            return true;
        }
    }
    return false;
}

bool CEvBoardPort::WriteBoardData(std::span<const std::uint8_t> source, std::uint16_t frameLength) {
    const HeldPort held(m_port);
    const std::uint16_t number = DeviceNumber();
    if (!Purge())
        return false;
    const auto frame = protocol::MakeDataFrame(
        protocol::MakeHeader(protocol::kRequestMark, number, protocol::kWriteData), source, frameLength);
    if (!Send(frame))
        return false;
    const protocol::Header taken = protocol::MakeHeader(protocol::kReplyMark, number, protocol::kWriteData);
    for (int attempt = 0; attempt < protocol::kAttempts; ++attempt) {
        const QByteArray reply = Receive(qsizetype(protocol::kHeaderBytes));
        if (reply.size() == qsizetype(protocol::kHeaderBytes) && StartsWith(reply, taken))
            return true;
    }
    return false;
}

bool CEvBoardPort::ReadBoardData(std::span<std::uint8_t> destination, std::uint16_t frameLength) {
    const HeldPort held(m_port);
    const std::uint16_t number = DeviceNumber();
    if (!Purge() || !Send(Request(number, protocol::kReadData)))
        return false;
    const protocol::Header expected = protocol::MakeHeader(protocol::kReplyMark, number, protocol::kReadData);
    const qsizetype size = qsizetype(frameLength + protocol::kFrameOverhead);
    for (int attempt = 0; attempt < protocol::kAttempts; ++attempt) {
        const QByteArray reply = Receive(size);
        if (reply.size() != size || !StartsWith(reply, expected))
            continue;
        const auto data =
            std::span(reinterpret_cast<const std::uint8_t*>(reply.constData()) + protocol::kHeaderBytes, frameLength);
        if (std::uint8_t(reply[size - 1]) != protocol::CheckByte(data))
            continue;
        std::copy_n(data.begin(), std::min(data.size(), destination.size()), destination.begin());
        return true;
    }
    return false;
}
