#include "platform/number_text.h"

#include <QString>

#include <gtest/gtest.h>

TEST(NumberText, ReadsDecimalOrHexadecimal) {
    struct Row {
        const char* text;
        std::uint64_t expected;
    };
    const Row rows[] = {
        {"26", 26},           {"  26  ", 26},     {"0x1A", 26},        {"0X1a", 26},
        {"1AH", 26},          {"1ah", 26},        {"h", 0},            {"", 0},
        {"12abc", 12},        {"1A", 1},          {"0x1AG5", 26},      {"-1", 0xFFFFFFFFFFFFFFFFull},
        {"0x123456789", 0x123456789ull},          {"4294967296", 4294967296ull},
    };
    for (const Row& row : rows)
        EXPECT_EQ(platform::ParseNumberText64(QString::fromLatin1(row.text)), row.expected) << row.text;
}

TEST(NumberText, ThirtyTwoBitVariantKeepsTheLowBits) {
    EXPECT_EQ(platform::ParseNumberText(u"0x123456789"), 0x23456789u);
    EXPECT_EQ(platform::ParseNumberText(u"-1"), 0xFFFFFFFFu);
}

TEST(NumberText, DecimalPrefix) {
    struct Row {
        const char* text;
        int expected;
    };
    const Row rows[] = {{"12", 12},  {"  7x", 7},        {"-3", -3},        {"+5", 5},
                        {"abc", 0},  {"", 0},           {"99999999999", INT_MAX},
                        {"-99999999999", INT_MIN}};
    for (const Row& row : rows)
        EXPECT_EQ(platform::ReadDecimalPrefix(QString::fromLatin1(row.text)), row.expected) << row.text;
}

TEST(NumberText, HexPrefix) {
    EXPECT_EQ(platform::ReadHexPrefix(u" 0x5D43, Writer"), 0x5D43u);
    EXPECT_EQ(platform::ReadHexPrefix(u"5d41"), 0x5D41u);
    EXPECT_FALSE(platform::ReadHexPrefix(u"Writer"));
    EXPECT_FALSE(platform::ReadHexPrefix(u""));
}
