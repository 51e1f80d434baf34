#pragma once
// CWriterServer: puts a CWriterFirmware on a Unix-domain socket in the form
// Tapwire expects (tapwire/tapwire.h). Listening is plugging the writer in;
// ending (a stop, or the firmware pulling out mid-transfer) closes every
// connection and removes the socket: the writer is unplugged. A restart of
// the firmware (into its loader or new firmware) closes every connection
// and keeps listening: the writer is back at once.
//
// Runs on one thread of its own choosing; Stop may come from any thread or
// from a signal handler.

#include "emulators/writer/writer_firmware.h"

#include <cstdint>
#include <string>
#include <vector>

class CWriterServer {
public:
    CWriterServer(CWriterFirmware& firmware, std::string socketPath);
    ~CWriterServer();
    CWriterServer(const CWriterServer&) = delete;
    CWriterServer& operator=(const CWriterServer&) = delete;

    // Takes over a socket left behind by an emulator that is gone; refuses
    // one that still answers.
    bool Listen(std::string& error);
    // Serves until Stop (true) or until the writer is pulled out mid-transfer (false).
    bool Run();
    void Stop();
    const std::string& SocketPath() const { return m_socketPath; }

private:
    struct Client {
        int fd;
        std::vector<std::uint8_t> input;
    };
    enum class Outcome { Keep, Drop, Restart, Unplug };

    void Accept();
    Outcome Receive(Client& client);
    Outcome Handle(int fd, std::uint8_t type, const std::vector<std::uint8_t>& payload);
    void CloseClients();
    void CloseAll();

    CWriterFirmware& m_firmware;
    std::string m_socketPath;
    int m_listenFd = -1;
    int m_wake[2] = {-1, -1};
    std::vector<Client> m_clients;
};
