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

// A user-data item. Modes 8-11 (N+1, N-1, N+k, N-k) make the general form,
// 4-7 the same steps in the TQ3307 form.
struct UserDataItem {
    std::uint8_t mode;
    std::uint32_t address;
    std::uint8_t bits;
    std::uint64_t value;
    std::uint8_t step = 0;  // k
};

// Re-seals a user-data record after a test changed bytes under its sums:
// the header and each item sum to 0 in their last byte, the trailer word
// makes the whole record sum to 0.
inline void SealUserData(Bytes& block) {
    const std::size_t trailerAt = block.size() - 2;
    for (std::size_t at = 0; at < trailerAt; at += 16)
        block[at + 15] = std::uint8_t(0x100 - SumOf(block, at, at + 15));
    wire_bytes::PutLE16(&block[trailerAt], std::uint32_t(0x10000 - SumOf(block, 0, trailerAt)));
}

inline Bytes UserData(const std::vector<UserDataItem>& items) {
    Bytes block(16 * (items.size() + 1) + 2);
    block[0] = 0xC5;
    block[1] = std::uint8_t(items.size());
    block[8] = std::uint8_t(block.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const UserDataItem& item = items[i];
        std::uint8_t* bytes = &block[16 * (i + 1)];
        const bool tq3307 = item.mode < 8;
        const std::size_t valueAt = tq3307 ? 8 : 7;
        bytes[0] = item.mode;
        bytes[1] = 1;
        wire_bytes::PutLE24(bytes + 2, item.address);
        bytes[5] = item.bits;
        if (tq3307)
            bytes[6] = 0x5A;  // a selector the writer ignores
        bytes[valueAt - 1] = 0x33;
        for (std::size_t at = valueAt; at < 12; ++at)
            bytes[at] = std::uint8_t(item.value >> 8 * (at - valueAt));
        bytes[12] = item.step;
    }
    SealUserData(block);
    return block;
}

}  // namespace writer_blocks
