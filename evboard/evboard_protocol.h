#pragma once
// The evaluation board's bytes, in one place for the host's port object and
// for the board emulator, so neither side can drift from the other.
//
// A request is 0x55, the device number (high byte first), a command; a reply
// is 0xAA, the device number, then the command again (a version reply puts
// the version there). A write request and a read reply carry the L data bytes
// of the device's frame and a check byte, the sum of those bytes modulo 256.
// The line runs at 9600 baud, 8 data bits, no parity, one stop bit.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace evboard_protocol {

inline constexpr std::uint8_t kRequestMark = 0x55;
inline constexpr std::uint8_t kReplyMark = 0xAA;

inline constexpr std::uint8_t kVersionQuery = 0x02;  // reply: header with the version as its last byte
inline constexpr std::uint8_t kWriteData = 0x03;     // request: header, L data bytes, check byte; reply: header
inline constexpr std::uint8_t kReadData = 0x05;      // request: header; reply: header, L data bytes, check byte

inline constexpr std::size_t kHeaderBytes = 4;
// Header and check byte around the data of a frame.
inline constexpr std::size_t kFrameOverhead = kHeaderBytes + 1;

inline constexpr int kBaudRate = 9600;
// The host reads each reply within this time (no gap time-out between bytes)
// and gives an exchange this many reads before it gives up.
inline constexpr int kReadTimeoutMs = 500;
inline constexpr int kAttempts = 5;

// The host keeps this many characters of a device name; its number comes from
// what is kept.
inline constexpr std::size_t kMaxDeviceNameChars = 15;

// The first `count` characters of UTF-8 text: a character is cut only as a whole.
inline std::string_view FirstCharacters(std::string_view text, std::size_t count) {
    const auto continues = [&](std::size_t at) { return at < text.size() && (std::uint8_t(text[at]) & 0xC0) == 0x80; };
    std::size_t end = 0;
    for (std::size_t kept = 0; kept < count && end < text.size(); ++kept) {
        ++end;
        while (continues(end))
            ++end;
    }
    return text.substr(0, end);
}

using Header = std::array<std::uint8_t, kHeaderBytes>;

// The run of decimal digits that ends the kept part of the name (UTF-8), read
// as hexadecimal, low 16 bits kept: TQ3307 is 0x3307, AB12C34 is 0x0034. A
// name that does not end in a digit has the number 0, which no board answers to.
inline std::uint16_t DeviceNumber(std::string_view name) {
    name = FirstCharacters(name, kMaxDeviceNameChars);
    std::size_t first = name.size();
    while (first > 0 && name[first - 1] >= '0' && name[first - 1] <= '9')
        --first;
    std::uint16_t number = 0;
    for (std::size_t i = first; i < name.size(); ++i)
        number = std::uint16_t(number << 4 | (name[i] - '0'));
    return number;
}

inline Header MakeHeader(std::uint8_t mark, std::uint16_t number, std::uint8_t last) {
    return {mark, std::uint8_t(number >> 8), std::uint8_t(number & 0xFF), last};
}

inline std::uint8_t CheckByte(std::span<const std::uint8_t> data) {
    std::uint8_t sum = 0;
    for (const std::uint8_t byte : data)
        sum = std::uint8_t(sum + byte);
    return sum;
}

// A frame with data: the header, L data bytes (as many as the source has,
// the rest 0) and the check byte over all L of them.
inline std::vector<std::uint8_t> MakeDataFrame(const Header& header, std::span<const std::uint8_t> source,
                                               std::size_t frameLength) {
    std::vector<std::uint8_t> frame(header.begin(), header.end());
    frame.resize(kHeaderBytes + frameLength, 0);
    std::copy_n(source.begin(), std::min(source.size(), frameLength), frame.begin() + kHeaderBytes);
    frame.push_back(CheckByte(std::span(frame).subspan(kHeaderBytes)));
    return frame;
}

}  // namespace evboard_protocol
