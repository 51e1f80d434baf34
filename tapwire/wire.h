#pragma once
// The socket transport between Tapwire and a writer emulator: where the
// sockets live and how frames look (tapwire.h describes both). Shared by the
// library and the emulator so the two can never disagree.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tapwire::wire {

enum FrameType : std::uint8_t {
    kHello = 'H',
    kIdentity = 'I',
    kCommand = 'C',
    kAckRequest = 'A',
    kWrite = 'W',
    kReadRequest = 'R',
    kTaken = 'K',
    kData = 'D',
    kRefused = 'F',
};

inline constexpr std::size_t kHeaderBytes = 3;
inline constexpr std::size_t kMaxPayload = 0xFFFF;

struct Frame {
    std::uint8_t type = 0;
    std::vector<std::uint8_t> payload;
};

// The folder the sockets live in, whether it exists or not.
std::string SocketFolder();
// A directory of the current user that nobody else may write to (not a link).
bool IsPrivateFolder(const std::string& folder);
// Creates the folder (mode 0700) if it is missing; false unless it is private then.
bool MakePrivateFolder(const std::string& folder, std::string& error);
// The sockets in the folder, in name order.
std::vector<std::string> ListSockets(const std::string& folder);
// sun_path holds this many bytes including the terminator.
bool FitsSocketAddress(const std::string& path);

// A connected, non-blocking stream socket to the path; -1 when nothing listens there.
int ConnectSocket(const std::string& path);

std::vector<std::uint8_t> Encode(std::uint8_t type, const std::uint8_t* payload, std::size_t length);
// Takes one whole frame off the front of the buffer; nothing while it is incomplete.
std::optional<Frame> TakeFrame(std::vector<std::uint8_t>& buffer);

// Blocking send of a whole frame within the time limit (SIGPIPE never raised).
bool SendFrame(int fd, std::uint8_t type, const std::uint8_t* payload, std::size_t length, int timeoutMs);
// Receives one whole frame within the time limit; false on a closed, silent or failing socket.
bool ReceiveFrame(int fd, Frame& frame, int timeoutMs);

}  // namespace tapwire::wire
