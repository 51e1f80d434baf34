#pragma once
// Downloaded blocks that pass the writer's own checks, for tests that talk to
// the writer emulator. Each starts from a seed, so tests can tell blocks apart
// and corrupt one byte at a time. Header only, without Qt.

#include "writer/wire_bytes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace writer_blocks {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Seeded(std::size_t length, int seed) {
    Bytes block(length);
    for (std::size_t i = 0; i < length; ++i)
        block[i] = std::uint8_t(seed + 7 * i);
    return block;
}

inline std::uint16_t SumOf(const Bytes& block, std::size_t from, std::size_t to) {
    return wire_bytes::ByteSum16(block.data() + from, to - from);
}

// Length word in front, sum of everything before it at the end.
inline Bytes DriverInfo(std::size_t length, int seed = 1) {
    Bytes block = Seeded(length, seed);
    wire_bytes::PutLE16(block.data(), std::uint32_t(length));
    wire_bytes::PutLE16(&block[length - 2], SumOf(block, 0, length - 2));
    return block;
}

// Re-seals a driver header after a test changed bytes under its sums.
inline void SealDriverHeader(Bytes& block) {
    wire_bytes::PutLE16(&block[32], SumOf(block, 0, 32));
    wire_bytes::PutLE16(&block[63], SumOf(block, 34, 63));
}

inline Bytes DriverHeader(int seed = 1) {
    Bytes block = Seeded(65, seed);
    block[34] = 0x5A;
    SealDriverHeader(block);
    return block;
}

// The last word makes the whole block sum to 0.
inline void SealPinConfig(Bytes& block) {
    wire_bytes::PutLE16(&block[272], std::uint32_t(0x10000 - SumOf(block, 0, 272)));
}

inline Bytes PinConfig(int seed = 1) {
    Bytes block = Seeded(274, seed);
    wire_bytes::PutLE16(block.data(), 274);
    SealPinConfig(block);
    return block;
}

inline Bytes ProgramSettings(std::uint8_t flags = 14, std::uint8_t imageLengthLow = 0x2C) {
    Bytes block{6, 0, flags, imageLengthLow, 0, 0};
    wire_bytes::PutLE16(&block[4], SumOf(block, 0, 4));
    return block;
}

}  // namespace writer_blocks
