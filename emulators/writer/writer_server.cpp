/*
 * Serves one CWriterFirmware over a Unix stream socket in a single thread. Listen claims the
 * socket path; Run then polls the stop pipe, the listening socket and every client. Each client's
 * bytes are cut into frames, which Handle turns into firmware calls, answering each with one
 * frame. All clients share the one firmware, so their traffic reaches it in arrival order. A
 * firmware restart closes every client but keeps listening, an unplug closes everything and makes
 * Run return false, and Stop wakes Run through the pipe so that it closes everything and returns
 * true.
 */
#include "emulators/writer/writer_server.h"

#include "tapwire/wire.h"
#include "writer/wire_bytes.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace wire = tapwire::wire;

namespace {

// Used for every answer. A send that fails within this time drops that client.
constexpr int kSendTimeoutMs = 1000;

}  // namespace

CWriterServer::CWriterServer(CWriterFirmware& firmware, std::string socketPath)
    : m_firmware(firmware), m_socketPath(std::move(socketPath)) {
    // A failed pipe leaves both ends at -1, and Listen reports it.
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        m_wake[0] = m_wake[1] = -1;
}

CWriterServer::~CWriterServer() {
    CloseAll();
    for (const int fd : m_wake)
        if (fd >= 0)
            ::close(fd);
}

bool CWriterServer::Listen(std::string& error) {
    if (m_wake[0] < 0) {
        error = "cannot create the stop pipe";
        return false;
    }
    if (!wire::FitsSocketAddress(m_socketPath)) {
        error = "socket path too long: " + m_socketPath;
        return false;
    }
    struct stat info {};
    // An existing socket file that another writer still answers is refused. A stale one that
    // nobody answers is removed so bind can reuse the path. Anything that is not a socket is left
    // untouched.
    if (::lstat(m_socketPath.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) {
            error = m_socketPath + " exists and is not a socket";
            return false;
        }
        if (const int fd = wire::ConnectSocket(m_socketPath); fd >= 0) {
            ::close(fd);
            error = "another writer already listens at " + m_socketPath;
            return false;
        }
        ::unlink(m_socketPath.c_str());
    }
    m_listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies the terminating NUL too; FitsSocketAddress has already checked that it fits.
    std::memcpy(address.sun_path, m_socketPath.c_str(), m_socketPath.size() + 1);
    if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listenFd, 16) != 0) {
        error = "cannot listen at " + m_socketPath + ": " + std::strerror(errno);
        if (m_listenFd >= 0)
            ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    return true;
}

bool CWriterServer::Run() {
    for (;;) {
        std::vector<pollfd> watched{{m_wake[0], POLLIN, 0}, {m_listenFd, POLLIN, 0}};
        for (const Client& client : m_clients)
            watched.push_back({client.fd, POLLIN, 0});
        // Any poll error other than EINTR ends the run as a stop does.
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            CloseAll();
            return true;
        }
        if (watched[0].revents != 0) {
            CloseAll();
            return true;
        }
        // Clients first: those accepted below are not in this round's list.
        for (std::size_t i = m_clients.size(); i-- > 0;) {
            if (watched[i + 2].revents == 0)
                continue;
            const Outcome outcome = Receive(m_clients[i]);
            if (outcome == Outcome::Unplug) {
                CloseAll();
                return false;
            }
            // Every client is gone, so the rest of this round's poll results no longer match
            // m_clients.
            if (outcome == Outcome::Restart) {
                CloseClients();
                break;
            }
            if (outcome == Outcome::Drop) {
                ::close(m_clients[i].fd);
                m_clients.erase(m_clients.begin() + std::ptrdiff_t(i));
            }
        }
        if (watched[1].revents != 0)
            Accept();
    }
}

void CWriterServer::Stop() {
    const char wake = 1;
    // The pipe is non-blocking, so this never blocks; if the pipe is full, Run is already due to
    // wake.
    [[maybe_unused]] const ssize_t written = ::write(m_wake[1], &wake, 1);
}

void CWriterServer::Accept() {
    for (;;) {
        // The socket is non-blocking, so this takes every waiting connection and stops at the
        // first failure, usually EAGAIN.
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        m_clients.push_back({fd, {}});
    }
}

CWriterServer::Outcome CWriterServer::Receive(Client& client) {
    std::uint8_t chunk[4096];
    // Takes one chunk per readiness; a chunk may hold several frames or only part of one.
    const ssize_t got = ::recv(client.fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got == 0)
        return Outcome::Drop;
    if (got < 0)
        return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK ? Outcome::Keep : Outcome::Drop;
    client.input.insert(client.input.end(), chunk, chunk + got);
    // Frames are handled in order, and the first outcome other than Keep stops the loop, leaving
    // any later frames unhandled.
    while (const auto frame = wire::TakeFrame(client.input)) {
        const Outcome outcome = Handle(client.fd, frame->type, frame->payload);
        if (outcome != Outcome::Keep)
            return outcome;
    }
    return Outcome::Keep;
}

CWriterServer::Outcome CWriterServer::Handle(int fd, std::uint8_t type, const std::vector<std::uint8_t>& payload) {
    const auto answer = [fd](std::uint8_t answerType, const std::vector<std::uint8_t>& bytes = {}) {
        return wire::SendFrame(fd, answerType, bytes.data(), bytes.size(), kSendTimeoutMs) ? Outcome::Keep
                                                                                           : Outcome::Drop;
    };
    const auto data = [&](CWriterFirmware::DataResult result, const std::vector<std::uint8_t>& bytes,
                          std::uint8_t takenType) {
        switch (result) {
        case CWriterFirmware::DataResult::Taken:
            return answer(takenType, bytes);
        case CWriterFirmware::DataResult::Refused:
            return answer(wire::kRefused);
        case CWriterFirmware::DataResult::Restarted:
            return Outcome::Restart;
        case CWriterFirmware::DataResult::Unplugged:
            break;
        }
        return Outcome::Unplug;
    };
    const WriterConfig& config = m_firmware.Config();
    switch (type) {
    case wire::kHello: {
        // The product id comes first as two little-endian bytes, followed by the name's bytes
        // without a terminator.
        std::vector<std::uint8_t> identity(2);
        wire_bytes::PutLE16(identity.data(), config.productId);
        identity.insert(identity.end(), config.name.begin(), config.name.end());
        return answer(wire::kIdentity, identity);
    }
    case wire::kCommand:
        m_firmware.Command(payload.data(), payload.size());
        // A command is always answered kTaken; what the firmware makes of it comes back through a
        // later reply.
        return answer(wire::kTaken);
    case wire::kAckRequest: {
        if (payload.size() != 2)
            return Outcome::Drop;
        // The reply goes out before the restart check, so the host receives the last reply before
        // every connection closes.
        const Outcome outcome = answer(wire::kData, m_firmware.Reply());
        return m_firmware.TakeRestart() ? Outcome::Restart : outcome;
    }
    case wire::kWrite:
        return data(m_firmware.Write(payload.data(), payload.size()), {}, wire::kTaken);
    case wire::kReadRequest: {
        if (payload.size() != 2)
            return Outcome::Drop;
        std::vector<std::uint8_t> bytes;
        // The requested length is the payload's two little-endian bytes.
        const auto result = m_firmware.Read(wire_bytes::ReadLE16(payload.data()), bytes);
        return data(result, bytes, wire::kData);
    }
    default:
        return Outcome::Drop;
    }
}

void CWriterServer::CloseClients() {
    for (const Client& client : m_clients)
        ::close(client.fd);
    m_clients.clear();
}

// Closes the listening socket and removes its path, then closes every client.
void CWriterServer::CloseAll() {
    // The socket goes first, so a host that sees its connection end finds no writer to open again.
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        ::unlink(m_socketPath.c_str());
        m_listenFd = -1;
    }
    CloseClients();
}
