/*
 * Implements one device of the socket transport. Static helpers list the socket folder, connect to
 * each socket and run the hello exchange to find an emulator reporting the wanted product id, then
 * hand back a Device that owns the socket. After that each call is one frame sent and one answer
 * read through Exchange, which marks the device broken on any transport failure so later calls
 * fail without touching the socket. Command and Write expect a 'taken' answer; Ack and Read send
 * the wanted length and accept only a data frame of exactly that length.
 */
#include "tapwire/device.h"

#include "writer/wire_bytes.h"

#include <algorithm>

#include <unistd.h>

namespace tapwire {
namespace {

constexpr int kHelloTimeoutMs = 500;

bool ValidLength(int length) { return length >= 0 && std::size_t(length) <= wire::kMaxPayload; }

}  // namespace

std::vector<std::string> Device::Sockets() {
    const std::string folder = wire::SocketFolder();
    // A folder that fails the privacy check gives an empty list, so nothing is ever connected.
    return wire::IsPrivateFolder(folder) ? wire::ListSockets(folder) : std::vector<std::string>{};
}

std::unique_ptr<Device> Device::Greet(const std::string& path, int productId) {
    const int fd = wire::ConnectSocket(path);
    if (fd < 0)
        return nullptr;  // a socket left behind by an emulator that was killed
    wire::Frame identity;
    // The identity needs at least two bytes, and its little-endian first 16 bits must equal
    // productId's low 16 bits: productId 0x12345 matches an id of 0x2345.
    if (wire::SendFrame(fd, wire::kHello, nullptr, 0, kHelloTimeoutMs) &&
        wire::ReceiveFrame(fd, identity, kHelloTimeoutMs) && identity.type == wire::kIdentity &&
        identity.payload.size() >= 2 && wire_bytes::ReadLE16(identity.payload.data()) == (productId & 0xFFFF))
        return std::make_unique<Device>(fd, path);
    ::close(fd);
    return nullptr;
}

Device* Device::Open(int productId) {
    for (const std::string& path : Sockets()) {
        // Each path gets a fresh connection; mismatched ones are closed inside Greet, and the
        // first match is handed to the caller, who then owns it.
        if (std::unique_ptr<Device> device = Greet(path, productId))
            return device.release();
    }
    return nullptr;
}

std::vector<std::string> Device::List(int productId) {
    std::vector<std::string> present;
    for (const std::string& path : Sockets()) {
        // Each matching Device is dropped at once, closing its connection; a later OpenPath
        // connects again.
        if (Greet(path, productId))
            present.push_back(path);
    }
    return present;
}

Device* Device::OpenPath(const std::string& path, int productId) {
    // Only a path as the folder lists it: no link, no other folder, no way out of it.
    const std::vector<std::string> sockets = Sockets();
    // Only an exact match with a listed entry passes, so other spellings of the same socket are
    // refused.
    if (std::find(sockets.begin(), sockets.end(), path) == sockets.end())
        return nullptr;
    return Greet(path, productId).release();
}

Device::Device(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}

Device::~Device() { ::close(m_fd); }

bool Device::Exchange(std::uint8_t type, const std::uint8_t* payload, std::size_t length, wire::Frame& answer) {
    // Once broken, the device stays broken for the rest of its life.
    if (m_broken)
        return false;
    if (wire::SendFrame(m_fd, type, payload, length, kAnswerTimeoutMs) &&
        wire::ReceiveFrame(m_fd, answer, kAnswerTimeoutMs))
        return true;
    m_broken = true;
    return false;
}

bool Device::Command(const std::uint8_t* bytes, int length) {
    wire::Frame answer;
    return ValidLength(length) && Exchange(wire::kCommand, bytes, std::size_t(length), answer) &&
           answer.type == wire::kTaken;
}

bool Device::Write(const std::uint8_t* data, int length) {
    wire::Frame answer;
    return ValidLength(length) && Exchange(wire::kWrite, data, std::size_t(length), answer) &&
           answer.type == wire::kTaken;
}

bool Device::AskFor(std::uint8_t type, std::uint8_t* into, int length) {
    if (!ValidLength(length))
        return false;
    std::uint8_t wanted[2];
    wire_bytes::PutLE16(wanted, std::uint32_t(length));
    wire::Frame answer;
    if (!Exchange(type, wanted, sizeof wanted, answer) || answer.type != wire::kData ||
        answer.payload.size() != std::size_t(length))
        return false;
    std::copy(answer.payload.begin(), answer.payload.end(), into);
    return true;
}

bool Device::Ack(std::uint8_t* reply, int length) { return AskFor(wire::kAckRequest, reply, length); }

bool Device::Read(std::uint8_t* buffer, int length) { return AskFor(wire::kReadRequest, buffer, length); }

}  // namespace tapwire
