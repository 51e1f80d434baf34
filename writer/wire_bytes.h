#pragma once
// Multi-byte fields and byte sums as the writer, its loader and the
// transports to them put them on the wire: little-endian, sums modulo 65536.
// The host link, the emulators and the peer libraries (Tapwire, the firmware
// updaters) all read and write their fields through these, so no side can
// drift to another byte order or sum width. Header only, without Qt.

#include <cstddef>
#include <cstdint>

namespace wire_bytes {

constexpr std::uint16_t ReadLE16(const std::uint8_t* bytes) {
    return std::uint16_t(bytes[0] | unsigned(bytes[1]) << 8);
}

// The writer's progress value is three bytes wide.
constexpr std::uint32_t ReadLE24(const std::uint8_t* bytes) {
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16;
}

constexpr std::uint32_t ReadLE32(const std::uint8_t* bytes) { return ReadLE24(bytes) | std::uint32_t(bytes[3]) << 24; }

// Bits above the field's width are dropped.
constexpr void PutLE16(std::uint8_t* bytes, std::uint32_t value) {
    bytes[0] = std::uint8_t(value);
    bytes[1] = std::uint8_t(value >> 8);
}

constexpr void PutLE24(std::uint8_t* bytes, std::uint32_t value) {
    PutLE16(bytes, value);
    bytes[2] = std::uint8_t(value >> 16);
}

constexpr void PutLE32(std::uint8_t* bytes, std::uint32_t value) {
    PutLE24(bytes, value);
    bytes[3] = std::uint8_t(value >> 24);
}

// The check both ends of a block transfer compute over its data bytes.
constexpr std::uint16_t ByteSum16(const std::uint8_t* data, std::size_t length) {
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < length; ++i)
        sum = std::uint16_t(sum + data[i]);
    return sum;
}

}  // namespace wire_bytes
