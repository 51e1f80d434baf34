// Any bytes as an evaluation board's answer to each of the three exchanges,
// through the port object on a pseudo-terminal. Whatever the board sends, the
// port stays inside its buffers, sends the request the protocol gives, takes
// exactly the first reply of its five attempts that is whole and its own,
// and leaves the destination of a failed read as it was.
//
// Input: byte 0 picks the exchange (version, write, read), byte 1 the frame
// length L, byte 2 the length A of the image; the rest is the board's replies
// as one stream, cut into the replies the port reads one attempt at a time.

#include "evboard/ev_board_port.h"
#include "evboard/evboard_protocol.h"
#include "fuzz/fuzz_checks.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace protocol = evboard_protocol;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr std::uint16_t kNumber = 0x3307;
constexpr int kRequestWaitMs = 2000;

// The board's end of a pseudo-terminal.
class Board {
public:
    Board() {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios line{};
        Check(m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0 &&
              ::tcgetattr(m_master, &line) == 0);
        ::cfmakeraw(&line);
        Check(::tcsetattr(m_master, TCSANOW, &line) == 0);
    }
    ~Board() { ::close(m_master); }
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    QString PortPath() const { return QString::fromLocal8Bit(::ptsname(m_master)); }

    // Waits for a request of `count` bytes and answers it with `replies`.
    Bytes Answer(std::size_t count, const Bytes& replies) {
        Bytes request;
        while (request.size() < count) {
            pollfd in{m_master, POLLIN, 0};
            if (::poll(&in, 1, kRequestWaitMs) <= 0)
                return request;
            std::uint8_t chunk[512];
            const ssize_t got = ::read(m_master, chunk, std::min(sizeof chunk, count - request.size()));
            if (got <= 0)
                return request;
            request.insert(request.end(), chunk, chunk + got);
        }
        for (std::size_t at = 0; at < replies.size();) {
            const ssize_t put = ::write(m_master, replies.data() + at, replies.size() - at);
            if (put <= 0)
                break;
            at += std::size_t(put);
        }
        return request;
    }

private:
    int m_master = -1;
};

struct Harness {
    Harness() {
        qputenv("PARAMORA_EVBOARD_DIR", announcements.path().toLocal8Bit());
        port.SetDeviceName(QStringLiteral("TQ3307"));
        Check(port.OpenPort(board.PortPath()));
    }
    int argc = 1;
    char name[8] = "fuzz";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    QTemporaryDir announcements;
    Board board;
    CEvBoardPort port{announcements.filePath(QStringLiteral("rfcon.ini"))};
};

enum class Exchange { Version, Write, Read };

// What the host writes to the board: any bytes, as long as they are known.
Bytes Source(std::size_t length) {
    Bytes source(length);
    for (std::size_t i = 0; i < length; ++i)
        source[i] = std::uint8_t(i * 7 + 1);
    return source;
}

// The replies cut as the port reads them: one of `size` bytes per attempt.
// The index of the first one `accepts` takes, if any.
template <class Accepts>
std::optional<std::size_t> FirstTaken(const Bytes& stream, std::size_t size, Accepts accepts) {
    for (std::size_t i = 0; i < std::size_t(protocol::kAttempts); ++i) {
        const auto begin = stream.begin() + std::ptrdiff_t(i * size);
        if (accepts(Bytes(begin, begin + std::ptrdiff_t(size))))
            return i;
    }
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Harness harness;
    if (size < 3)
        return 0;
    const auto exchange = Exchange(data[0] % 3);
    const std::uint16_t frameLength = data[1];
    const std::size_t imageLength = data[2];
    const std::size_t replySize =
        exchange == Exchange::Read ? frameLength + protocol::kFrameOverhead : protocol::kHeaderBytes;
    // Every attempt finds its reply whole: a short one would only cost the
    // port its read time-out.
    Bytes stream(data + 3, data + size);
    stream.resize(protocol::kAttempts * replySize, 0);

    const auto reply = [](std::uint8_t last) { return protocol::MakeHeader(protocol::kReplyMark, kNumber, last); };
    std::optional<std::size_t> taken;
    Bytes request;
    switch (exchange) {
    case Exchange::Version:
        request = {0x55, 0x33, 0x07, protocol::kVersionQuery};
        taken = FirstTaken(stream, replySize, [&](const Bytes& r) {
            const auto header = reply(0);
            return std::equal(header.begin(), header.begin() + 3, r.begin());
        });
        break;
    case Exchange::Write:
        request = protocol::MakeDataFrame(protocol::MakeHeader(protocol::kRequestMark, kNumber, protocol::kWriteData),
                                          Source(imageLength), frameLength);
        taken = FirstTaken(stream, replySize, [&](const Bytes& r) {
            const auto header = reply(protocol::kWriteData);
            return std::equal(header.begin(), header.end(), r.begin());
        });
        break;
    case Exchange::Read:
        request = {0x55, 0x33, 0x07, protocol::kReadData};
        taken = FirstTaken(stream, replySize, [&](const Bytes& r) {
            const auto header = reply(protocol::kReadData);
            const auto body = std::span(r).subspan(protocol::kHeaderBytes, frameLength);
            return std::equal(header.begin(), header.end(), r.begin()) && r.back() == protocol::CheckByte(body);
        });
        break;
    }
    // The board sends only what the port reads, so nothing is left on the
    // line for the next input.
    const std::size_t attempts = taken ? *taken + 1 : std::size_t(protocol::kAttempts);
    const Bytes sent(stream.begin(), stream.begin() + std::ptrdiff_t(attempts * replySize));

    Bytes received;
    std::thread player([&] { received = harness.board.Answer(request.size(), sent); });
    CEvBoardPort& port = harness.port;
    bool succeeded = false;
    Bytes image(imageLength, 0xEE);
    switch (exchange) {
    case Exchange::Version:
        succeeded = port.QueryBoardVersion();
        break;
    case Exchange::Write:
        succeeded = port.WriteBoardData(Source(imageLength), frameLength);
        break;
    case Exchange::Read:
        succeeded = port.ReadBoardData(image, frameLength);
        break;
    }
    player.join();

    Check(received == request);
    Check(succeeded == taken.has_value());
    Bytes expected(imageLength, 0xEE);
    if (taken) {
        const auto chosen = sent.begin() + std::ptrdiff_t(*taken * replySize);
        if (exchange == Exchange::Version)
            Check(port.BoardVersion() == chosen[3]);
        const std::size_t copied = std::min<std::size_t>(frameLength, imageLength);
        if (exchange == Exchange::Read)
            std::copy_n(chosen + protocol::kHeaderBytes, copied, expected.begin());
    }
    // A failed read leaves the image as it was.
    Check(image == expected);
    return 0;
}
