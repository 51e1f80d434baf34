/*
 * Plays a board on the master side of a pseudo-terminal whose slave path the host opens, with the
 * line set raw so bytes pass unchanged. Answer starts a player thread that collects the host's
 * request and writes the replies only if the whole request arrived before the deadline. Request
 * joins that thread before returning m_request, so the thread's result is read only after the
 * thread has finished. Unasked reads, on the calling thread, whatever the host sends within a
 * short window.
 */
#include "tests/evboard/scripted_board.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kRequestWaitMs = 5000;
constexpr int kUnaskedWaitMs = 100;

}  // namespace

ScriptedBoard::ScriptedBoard() {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios line{};
    // If any step fails, m_portPath stays empty and no port is offered.
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 || ::tcgetattr(m_master, &line) != 0)
        return;
    ::cfmakeraw(&line);
    ::tcsetattr(m_master, TCSANOW, &line);
    m_portPath = QString::fromLocal8Bit(::ptsname(m_master));
}

ScriptedBoard::~ScriptedBoard() {
    // The player is joined before the master is closed, so it never reads from a closed
    // descriptor.
    if (m_player.joinable())
        m_player.join();
    if (m_master >= 0)
        ::close(m_master);
}

void ScriptedBoard::Answer(std::size_t requestBytes, Bytes replies) {
    // Only one player runs at a time, so a new answer never races the previous one on m_request.
    if (m_player.joinable())
        m_player.join();
    m_player = std::thread([this, requestBytes, replies = std::move(replies)] {
        m_request = ReadFor(requestBytes, kRequestWaitMs);
        // A short request gets no reply, so the host sees silence. For example, 3 of 8 bytes
        // arriving before the 5000 ms deadline is a short request.
        if (m_request.size() == requestBytes && !replies.empty()) {
            [[maybe_unused]] const ssize_t written = ::write(m_master, replies.data(), replies.size());
        }
    });
}

Bytes ScriptedBoard::Request() {
    if (m_player.joinable())
        m_player.join();
    return m_request;
}

// SIZE_MAX sets no count limit, so the read stops only when the 100 ms window ends or the line
// fails.
Bytes ScriptedBoard::Unasked() { return ReadFor(SIZE_MAX, kUnaskedWaitMs); }

Bytes ScriptedBoard::ReadFor(std::size_t count, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    Bytes bytes;
    while (bytes.size() < count) {
        // The remaining time is recomputed on each pass, so the deadline bounds the whole read and
        // not just each poll.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd in{m_master, POLLIN, 0};
        if (left <= 0 || ::poll(&in, 1, int(left)) <= 0)
            break;
        std::uint8_t chunk[512];
        // The read never goes past count. With SIZE_MAX, the 512-byte chunk is what bounds each
        // read.
        const ssize_t got = ::read(m_master, chunk, std::min(sizeof chunk, count - bytes.size()));
        if (got <= 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
}
