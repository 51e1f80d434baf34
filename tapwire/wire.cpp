/*
 * Carries typed frames over Unix stream sockets between the library and a writer emulator, and
 * finds the sockets to use. The socket folder comes from the environment, is made or checked as
 * this user's directory that others cannot write, and is listed for sockets named *.sock. A frame
 * is a type byte, a two-byte payload length and the payload. Encode and TakeFrame build and cut
 * frames in memory, while SendFrame and ReceiveFrame move one frame over a non-blocking socket in
 * poll loops bound to a single deadline per call.
 */
#include "tapwire/wire.h"

#include "writer/wire_bytes.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tapwire::wire {
namespace {

using Clock = std::chrono::steady_clock;

// Clamps at 0 because poll waits forever on a negative timeout; a deadline already passed still
// gives one check that does not wait.
int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

bool WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, MillisecondsLeft(deadline));
        if (ready > 0)
            return true;
        // errno is read only after a negative return; a signal interruption retries with the time
        // then left, while a timeout or other failure gives false.
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

bool SendAll(int fd, const std::uint8_t* bytes, std::size_t length, Clock::time_point deadline) {
    while (length > 0) {
        // MSG_NOSIGNAL makes a closed peer an error return instead of SIGPIPE; MSG_DONTWAIT turns
        // a full buffer into EAGAIN, which is then waited out under the deadline.
        const ssize_t sent = ::send(fd, bytes, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            bytes += sent;
            length -= std::size_t(sent);
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(fd, POLLOUT, deadline))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

bool ReceiveAll(int fd, std::uint8_t* bytes, std::size_t length, Clock::time_point deadline) {
    while (length > 0) {
        // Waiting before each recv makes a silent peer fail at the deadline rather than spin.
        if (!WaitFor(fd, POLLIN, deadline))
            return false;
        const ssize_t got = ::recv(fd, bytes, length, MSG_DONTWAIT);
        if (got > 0) {
            bytes += got;
            length -= std::size_t(got);
        } else if (got == 0) {
            return false;  // the device went away
        } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            return false;
        }
    }
    return true;
}

}  // namespace

// PARAMORA_WRITER_DIR wins, then XDG_RUNTIME_DIR plus /paramora-writer, then /tmp, e.g.
// /tmp/paramora-writer-1000 for user id 1000; an empty variable counts as unset.
std::string SocketFolder() {
    if (const char* chosen = std::getenv("PARAMORA_WRITER_DIR"); chosen && *chosen)
        return chosen;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/paramora-writer";
    return "/tmp/paramora-writer-" + std::to_string(::getuid());
}

bool IsPrivateFolder(const std::string& folder) {
    struct stat info {};
    // lstat judges a symbolic link itself, so a link fails S_ISDIR.
    if (::lstat(folder.c_str(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool MakePrivateFolder(const std::string& folder, std::string& error) {
    // EEXIST passes an existing folder on to the ownership and mode check.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot create " + folder + ": " + std::strerror(errno);
        return false;
    }
    if (!IsPrivateFolder(folder)) {
        error = folder + " is not a folder of this user closed to others";
        return false;
    }
    return true;
}

std::vector<std::string> ListSockets(const std::string& folder) {
    std::vector<std::string> paths;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return paths;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // ".sock" alone (size 5) is skipped; "a.sock" (size 6) is compared from index 1.
        if (name.size() <= 5 || name.compare(name.size() - 5, 5, ".sock") != 0)
            continue;
        const std::string path = folder + "/" + name;
        struct stat info {};
        // Only real sockets whose path fits sun_path are kept, so each result can go to
        // ConnectSocket.
        if (::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && FitsSocketAddress(path))
            paths.push_back(path);
    }
    ::closedir(dir);
    // readdir gives no fixed order; sorting makes it stable.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Strictly less, so the terminating null fits as well.
bool FitsSocketAddress(const std::string& path) { return path.size() < sizeof(sockaddr_un::sun_path); }

int ConnectSocket(const std::string& path) {
    if (!FitsSocketAddress(path))
        return -1;
    // Non-blocking, so an emulator that stopped accepting can never hold up a scan.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // size()+1 copies the terminator too.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // Any connect failure closes the descriptor before -1 is returned.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::vector<std::uint8_t> Encode(std::uint8_t type, const std::uint8_t* payload, std::size_t length) {
    // A payload of 5 bytes gives an 8-byte frame.
    std::vector<std::uint8_t> frame(kHeaderBytes + length);
    frame[0] = type;
    wire_bytes::PutLE16(&frame[1], std::uint32_t(length));
    // memcpy must not get a null payload, even for zero bytes.
    if (length > 0)
        std::memcpy(frame.data() + kHeaderBytes, payload, length);
    return frame;
}

std::optional<Frame> TakeFrame(std::vector<std::uint8_t>& buffer) {
    if (buffer.size() < kHeaderBytes)
        return std::nullopt;
    // A buffer of 3 header bytes declaring 2, plus 4 more bytes, yields a 2-byte payload and keeps
    // the last 2 bytes for the next call.
    const std::size_t length = wire_bytes::ReadLE16(buffer.data() + 1);
    if (buffer.size() < kHeaderBytes + length)
        return std::nullopt;
    Frame frame;
    frame.type = buffer[0];
    frame.payload.assign(buffer.begin() + kHeaderBytes, buffer.begin() + std::ptrdiff_t(kHeaderBytes + length));
    buffer.erase(buffer.begin(), buffer.begin() + std::ptrdiff_t(kHeaderBytes + length));
    return frame;
}

bool SendFrame(int fd, std::uint8_t type, const std::uint8_t* payload, std::size_t length, int timeoutMs) {
    // The two-byte length field cannot hold more, so nothing is sent.
    if (length > kMaxPayload)
        return false;
    const std::vector<std::uint8_t> frame = Encode(type, payload, length);
    return SendAll(fd, frame.data(), frame.size(), Clock::now() + std::chrono::milliseconds(timeoutMs));
}

bool ReceiveFrame(int fd, Frame& frame, int timeoutMs) {
    // One deadline covers header and payload, so timeoutMs bounds the whole frame.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::uint8_t header[kHeaderBytes];
    if (!ReceiveAll(fd, header, kHeaderBytes, deadline))
        return false;
    frame.type = header[0];
    // A length of 0 leaves an empty payload, for which ReceiveAll returns true at once.
    frame.payload.resize(wire_bytes::ReadLE16(header + 1));
    return ReceiveAll(fd, frame.payload.data(), frame.payload.size(), deadline);
}

}  // namespace tapwire::wire
