#pragma once
// CBoardTerminal: puts a CEvBoardFirmware on a pseudo-terminal, which the
// host opens as it opens a serial port, and announces the terminal
// (evboard/port_announcement.h). A running terminal is a board on the line;
// a stop withdraws the announcement and closes the terminal.
//
// Runs on one thread; Stop may come from any thread or a signal handler.

#include "emulators/evboard/board_firmware.h"
#include "evboard/port_announcement.h"

#include <string>

class CBoardTerminal {
public:
    explicit CBoardTerminal(CEvBoardFirmware& firmware);
    ~CBoardTerminal();
    CBoardTerminal(const CBoardTerminal&) = delete;
    CBoardTerminal& operator=(const CBoardTerminal&) = delete;

    // Opens the terminal with raw line settings and announces it as `name`
    // in `folder`.
    bool Open(const std::string& folder, const std::string& name, std::string& error);
    // Serves the host until Stop.
    void Run();
    void Stop();
    // The announced link the host opens.
    const std::string& PortPath() const { return m_announcement.LinkPath(); }

private:
    void Reply(const std::vector<std::uint8_t>& bytes);

    CEvBoardFirmware& m_firmware;
    int m_master = -1;
    int m_wake[2] = {-1, -1};
    port_announcement::CPortAnnouncement m_announcement;
};
