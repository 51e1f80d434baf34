#pragma once
// A board played by the test on a pseudo-terminal of its own: it takes the
// host's next request and answers with exactly the bytes it is given, so a
// test sees every byte on the line both ways.

#include <QString>

#include <cstdint>
#include <thread>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

class ScriptedBoard {
public:
    ScriptedBoard();
    ~ScriptedBoard();
    ScriptedBoard(const ScriptedBoard&) = delete;
    ScriptedBoard& operator=(const ScriptedBoard&) = delete;

    // The terminal the host opens.
    QString PortPath() const { return m_portPath; }
    // On a thread of its own: waits for `requestBytes` bytes from the host,
    // then sends `replies` in one piece.
    void Answer(std::size_t requestBytes, Bytes replies);
    // What the host sent for the last answer (waits for it).
    Bytes Request();
    // What the host sends within a short while when nobody asks.
    Bytes Unasked();

private:
    Bytes ReadFor(std::size_t count, int timeoutMs);

    int m_master = -1;
    QString m_portPath;
    std::thread m_player;
    Bytes m_request;
};
