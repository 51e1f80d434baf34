#pragma once
// CEvBoardPort: the serial port of an evaluation board and the board's
// protocol (evboard_protocol.h). One per board dialog or command; owned by
// its user. One exchange at a time, on any thread: the dialog and the
// command line run them as jobs on the job runner's worker. Every exchange
// blocks: a board that stays silent costs five read time-outs (about 2.5 s),
// never more.
//
// Ports: the machine's serial ports, the extra paths of the settings file
// (section "EvBoardPorts", keys "0", "1", ... up to the first missing one)
// and the ports that running board emulators announce (port_announcement.h).
// A port is named as listed (a system port or an emulator by its short name,
// an extra by its path); a name that is not listed is taken as a path, or as
// a name below /dev/. Only a terminal device is ever opened.
//
// Nothing here shows a message: operations answer with a flag and the
// caller says what it means to the user.

#include <QSerialPort>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <span>
#include <vector>

class CEvBoardPort {
public:
    // Lists the ports at once.
    explicit CEvBoardPort(QString settingsFile);
    ~CEvBoardPort();
    CEvBoardPort(const CEvBoardPort&) = delete;
    CEvBoardPort& operator=(const CEvBoardPort&) = delete;

    // Lists the ports again; the number found.
    int EnumeratePorts();
    // By name, as the dialog and the command line list them.
    QStringList PortNames() const;

    // Closes an open port first. A port that cannot be opened or set to the
    // board's line settings is left closed.
    bool OpenPort(const QString& portName);
    void ClosePort();
    bool IsOpen() const { return m_port.isOpen(); }

    // The device whose image is exchanged; its first 15 characters are kept.
    void SetDeviceName(const QString& name);
    std::uint16_t DeviceNumber() const;
    // The version the board reported last; 0 until then.
    std::uint8_t BoardVersion() const { return m_boardVersion; }

    // Fails at once, without a byte on the line, for device number 0.
    bool QueryBoardVersion();
    // Sends L data bytes: the source's first bytes, 0 beyond its end.
    bool WriteBoardData(std::span<const std::uint8_t> source, std::uint16_t frameLength);
    // Takes the first bytes of the board's L data bytes into the destination;
    // on failure the destination is as it was.
    bool ReadBoardData(std::span<std::uint8_t> destination, std::uint16_t frameLength);

private:
    struct Port {
        QString name;
        QString location;
    };

    // Discards what either direction still holds and forgets line errors.
    bool Purge();
    // The whole frame on the line, or false.
    bool Send(const std::vector<std::uint8_t>& frame);
    // Up to `count` bytes, whatever arrived within one read time-out.
    QByteArray Receive(qsizetype count);
    // The board's line settings on a freshly opened port.
    bool SetLine();
    QString LocationOf(const QString& portName) const;

    QString m_settingsFile;
    std::vector<Port> m_ports;
    QSerialPort m_port;
    QString m_deviceName;
    std::uint8_t m_boardVersion = 0;
};
