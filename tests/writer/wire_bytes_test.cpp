// The field helpers every side of the writer's wire shares: byte order,
// bytes with the top bit set, widths that drop what does not fit, and a sum
// that wraps at 16 bits.

#include "writer/wire_bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

TEST(WireBytes, ReadsLittleEndianWithoutSignExtension) {
    const std::uint8_t bytes[] = {0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(wire_bytes::ReadLE16(bytes), 0x5678u);
    EXPECT_EQ(wire_bytes::ReadLE24(bytes), 0x345678u);
    EXPECT_EQ(wire_bytes::ReadLE32(bytes), 0x12345678u);
    const std::uint8_t high[] = {0xFE, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(wire_bytes::ReadLE16(high), 0xFFFEu);
    EXPECT_EQ(wire_bytes::ReadLE24(high), 0xFFFFFEu);
    EXPECT_EQ(wire_bytes::ReadLE32(high), 0xFFFFFFFEu);
}

TEST(WireBytes, PutsOnlyTheFieldsWidth) {
    std::array<std::uint8_t, 5> bytes{};
    bytes.fill(0xAA);
    wire_bytes::PutLE16(bytes.data(), 0x12345);
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 5>{0x45, 0x23, 0xAA, 0xAA, 0xAA}));
    bytes.fill(0xAA);
    wire_bytes::PutLE24(bytes.data(), 0xFF123456);
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 5>{0x56, 0x34, 0x12, 0xAA, 0xAA}));
    bytes.fill(0xAA);
    wire_bytes::PutLE32(bytes.data(), 0x89ABCDEF);
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 5>{0xEF, 0xCD, 0xAB, 0x89, 0xAA}));
}

TEST(WireBytes, ByteSumWrapsAtSixteenBits) {
    const std::vector<std::uint8_t> full(300, 0xFF);  // 76500
    EXPECT_EQ(wire_bytes::ByteSum16(full.data(), full.size()), 76500u % 65536u);
    EXPECT_EQ(wire_bytes::ByteSum16(full.data(), 0), 0u);
}
