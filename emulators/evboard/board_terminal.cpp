#include "emulators/evboard/board_terminal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A frame whose next byte is this late is dropped, as the board's receive
// time-out drops it; the host has given up on it long before.
constexpr int kFrameGapMs = 100;
// While no host has the terminal open, its master reports a hang-up at once
// on every poll: then it is looked at again this often instead.
constexpr int kIdleLookMs = 50;
// A host that stops taking replies loses them.
constexpr int kReplyTimeoutMs = 1000;

}  // namespace

CBoardTerminal::CBoardTerminal(CEvBoardFirmware& firmware) : m_firmware(firmware) {
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        m_wake[0] = m_wake[1] = -1;
}

CBoardTerminal::~CBoardTerminal() {
    // The announcement goes before the terminal, so no host finds a port
    // that is about to vanish.
    m_announcement.Withdraw();
    for (const int fd : {m_master, m_wake[0], m_wake[1]})
        if (fd >= 0)
            ::close(fd);
}

bool CBoardTerminal::Open(const std::string& folder, const std::string& name, std::string& error) {
    if (m_wake[0] < 0) {
        error = "cannot create the stop pipe";
        return false;
    }
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios line{};
    const char* device = nullptr;
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 || ::tcgetattr(m_master, &line) != 0 ||
        !(device = ::ptsname(m_master))) {
        error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    // Until a host sets the line its way, bytes pass untouched: no echo, no
    // line editing, nothing added to line ends.
    ::cfmakeraw(&line);
    ::cfsetspeed(&line, B9600);
    if (::tcsetattr(m_master, TCSANOW, &line) != 0 ||
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK) != 0) {
        error = std::string("cannot set up the pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    return m_announcement.Announce(folder, name, device, error);
}

void CBoardTerminal::Run() {
    bool hostAway = false;
    for (;;) {
        // poll passes over a negative descriptor: while the host is away only the stop is watched.
        pollfd watched[] = {{m_wake[0], POLLIN, 0}, {hostAway ? -1 : m_master, POLLIN, 0}};
        const int timeout = hostAway ? kIdleLookMs : m_firmware.HasPartialFrame() ? kFrameGapMs : -1;
        const int ready = ::poll(watched, 2, timeout);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || watched[0].revents != 0)
            return;
        if (ready == 0) {
            if (!hostAway)
                m_firmware.DropPartialFrame();
            hostAway = false;
            continue;
        }
        std::uint8_t chunk[512];
        const ssize_t got = ::read(m_master, chunk, sizeof chunk);
        if (got > 0) {
            Reply(m_firmware.Receive(std::span(chunk, std::size_t(got))));
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            // The host closed the port (the master reads EIO then): what it
            // began to send is gone with it.
            m_firmware.DropPartialFrame();
            hostAway = true;
        }
    }
}

void CBoardTerminal::Stop() {
    const char wake = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wake[1], &wake, 1);
}

void CBoardTerminal::Reply(const std::vector<std::uint8_t>& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t written = ::write(m_master, bytes.data() + sent, bytes.size() - sent);
        if (written > 0) {
            sent += std::size_t(written);
            continue;
        }
        pollfd out{m_master, POLLOUT, 0};
        if (written < 0 && (errno == EINTR || (errno == EAGAIN && ::poll(&out, 1, kReplyTimeoutMs) > 0)))
            continue;
        return;
    }
}
