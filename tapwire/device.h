#pragma once
// One open device of the socket transport: the connection to one writer
// emulator. Every call is one frame out and one frame back; a transport
// failure (closed, silent or out-of-step peer) breaks the device for good, so
// a half-read frame can never be taken for the answer to the next call.

#include "tapwire/wire.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tapwire {

class Device {
public:
    // How long a device may stay silent before a call fails.
    static constexpr int kAnswerTimeoutMs = 2000;

    // The first emulator in the socket folder whose hello names the product id.
    static Device* Open(int productId);
    // The paths of every emulator whose hello names it, in the order Open tries them.
    static std::vector<std::string> List(int productId);
    // The emulator at `path` when its hello names the product id; nothing for a
    // path that is not one of the socket folder's sockets.
    static Device* OpenPath(const std::string& path, int productId);

    // Takes over a connected socket (already past the hello).
    Device(int fd, std::string path);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    bool Command(const std::uint8_t* bytes, int length);
    bool Ack(std::uint8_t* reply, int length);
    bool Write(const std::uint8_t* data, int length);
    bool Read(std::uint8_t* buffer, int length);
    const std::string& Path() const { return m_path; }

private:
    // The emulator at a path of the folder's list, once its hello names the product id.
    static std::unique_ptr<Device> Greet(const std::string& path, int productId);
    // The folder's sockets; none when the folder is not private.
    static std::vector<std::string> Sockets();
    // Sends one frame and receives the answer; false (and broken) on a transport failure.
    bool Exchange(std::uint8_t type, const std::uint8_t* payload, std::size_t length, wire::Frame& answer);
    bool AskFor(std::uint8_t type, std::uint8_t* into, int length);

    int m_fd;
    bool m_broken = false;
    std::string m_path;
};

}  // namespace tapwire
