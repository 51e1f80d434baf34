/*
 * Packs a 20-bit value into a 32-bit word: a 6-bit pattern chosen by payload bit 19, the payload,
 * then 6 parity bits computed from the whitened bits and whitened in turn. Decode keeps bits 6 to
 * 25 and checks no parity.
 */
#include "bridge/sync_word_codec.h"

// Only configuration 0 is accepted.
bool CSyncWordCodec::Configure(int configuration) { return configuration == 0; }

std::array<std::uint8_t, 4> CSyncWordCodec::Encode(int value) const {
    const std::uint32_t payload = static_cast<std::uint32_t>(value) & 0xFFFFFu;
    const std::uint32_t barker = (payload >> 19) & 1u ? 0x13u : 0x2Cu;  // 010011 : 101100
    const std::uint32_t info = (barker << 20) | payload;
    // Whitening enters only through the parity; the word carries `info` itself.
    const std::uint32_t s = info ^ (kWhiteningWord >> 6);

    // Remainder of s·x^6 divided by the generator, over GF(2).
    std::uint32_t remainder = s << 6;
    for (int bit = 31; bit >= 6; --bit)
        if (remainder & (1u << bit))
            remainder ^= kGenerator << (bit - 6);
    const std::uint32_t parity = remainder & 0x3Fu;

    // Example: value 0x1000 gives info 0x2C01000, stored in bits 6 to 31.
    const std::uint32_t word = (info << 6) | (parity ^ (kWhiteningWord & 0x3Fu));
    return {static_cast<std::uint8_t>(word >> 24), static_cast<std::uint8_t>(word >> 16),
            static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
}

int CSyncWordCodec::Decode(int b0, int b1, int b2, int b3) const {
    const std::uint32_t word = (static_cast<std::uint32_t>(b0 & 0xFF) << 24) |
                               (static_cast<std::uint32_t>(b1 & 0xFF) << 16) |
                               (static_cast<std::uint32_t>(b2 & 0xFF) << 8) | static_cast<std::uint32_t>(b3 & 0xFF);
    return static_cast<int>((word >> 6) & 0xFFFFFu);
}
