#pragma once
// The sync word (packet address) of the catalogue's RF chips: a 20-bit
// identifier carried in 32 bits, six bits of Barker pattern above it and six
// bits of whitened BCH parity below it.

#include <array>
#include <cstdint>

class CSyncWordCodec {
public:
    // The whitening every party that recognises a sync word must share; the
    // decoder does not depend on it.
    static constexpr std::uint32_t kWhiteningWord = 0x9B3A5C27u;
    // x^6 + x^5 + x^3 + x^2 + x + 1
    static constexpr std::uint32_t kGenerator = 0x6Fu;

    // Configuration 0 is the only one there is; others are refused.
    bool Configure(int configuration);

    // The sync word of the value's low 20 bits, most significant byte first.
    std::array<std::uint8_t, 4> Encode(int value) const;
    // The 20-bit payload; Barker pattern and parity are neither checked nor corrected.
    int Decode(int b0, int b1, int b2, int b3) const;
};
