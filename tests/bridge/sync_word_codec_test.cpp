/*
 * Checks the four-byte sync words of CSyncWordCodec against a separate model: Word packs the bytes
 * big-endian, and Remainder divides by kGenerator over GF(2). For each value, the payload's low 20
 * bits must sit in bits 6 to 25. Bits 26 to 31 must hold one of two six-bit patterns, chosen by
 * payload bit 19. The word XOR kWhiteningWord must leave no remainder. Decode must give back the
 * same 20 bits, and Configure accepts only 0.
 */
#include "bridge/sync_word_codec.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

std::uint32_t Word(const std::array<std::uint8_t, 4>& b) {
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

// Remainder of a 32-bit polynomial divided by the generator, over GF(2).
std::uint32_t Remainder(std::uint32_t v) {
    // Long division without carries: going down from bit 31 to bit 6, wherever that bit is set,
    // the generator shifted left by bit − 6 is XORed in.
    for (int bit = 31; bit >= 6; --bit)
        if (v & (1u << bit))
            v ^= CSyncWordCodec::kGenerator << (bit - 6);
    return v;
}

TEST(SyncWordCodec, EncodesAValidWhitenedCodeword) {
    CSyncWordCodec codec;
    ASSERT_TRUE(codec.Configure(0));
    // The values -1 and 0x123456 check the masking. Their payloads are 0xFFFFF and 0x23456,
    // because only the low 20 bits are kept.
    for (int value : {0, 1, 0x12345, 0x7FFFF, 0x80000, 0xFFFFF, 0x123456, -1}) {
        SCOPED_TRACE(value);
        const std::uint32_t word = Word(codec.Encode(value));
        const std::uint32_t payload = static_cast<std::uint32_t>(value) & 0xFFFFF;
        EXPECT_EQ((word >> 6) & 0xFFFFF, payload);
        EXPECT_EQ(word >> 26, payload & 0x80000 ? 0x13u : 0x2Cu);  // 010011 / 101100
        // Without the whitening, the whole word is a codeword of the generator.
        EXPECT_EQ(Remainder(word ^ CSyncWordCodec::kWhiteningWord), 0u);
        const auto b = codec.Encode(value);
        EXPECT_EQ(codec.Decode(b[0], b[1], b[2], b[3]), static_cast<int>(payload));
    }
}

TEST(SyncWordCodec, BarkerPatternOfTheExtremes) {
    CSyncWordCodec codec;
    // Shifting the first byte right by 2 leaves the word's top six bits, the pattern field.
    EXPECT_EQ(codec.Encode(0x00000)[0] >> 2, 0b101100);
    EXPECT_EQ(codec.Encode(0x80000)[0] >> 2, 0b010011);
}

TEST(SyncWordCodec, DecodeTakesThePayloadBitsOnly) {
    CSyncWordCodec codec;
    // Worked example: the four bytes make 0x12345678. Shifted right by 6 this is 0x48D159, whose
    // low 20 bits are 0x8D159. The next call shows that a first argument above 0xFF gives the same
    // result.
    EXPECT_EQ(codec.Decode(0x12, 0x34, 0x56, 0x78), 0x8D159);
    EXPECT_EQ(codec.Decode(0x112, 0x34, 0x56, 0x78), 0x8D159);
}

TEST(SyncWordCodec, OnlyConfigurationZeroExists) {
    CSyncWordCodec codec;
    EXPECT_FALSE(codec.Configure(1));
    EXPECT_TRUE(codec.Configure(0));
}

}  // namespace
