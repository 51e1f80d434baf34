/*
 * Checks the readers that turn text into numbers and the writers that turn numbers into upper-case
 * hexadecimal, with one table of inputs and expected values per function.
 */
#include "platform/number_text.h"
#include "platform/hex_digits.h"

#include <QString>

#include <gtest/gtest.h>

TEST(NumberText, ReadsDecimalOrHexadecimal) {
    struct Row {
        const char* text;
        std::uint64_t expected;
    };
    // Without a 0x prefix or a trailing H the text is decimal, so "1A" stops at A and gives 1, and
    // "12abc" gives 12. "1AH" is hexadecimal by its suffix, and "0x1AG5" stops at G with 26. A
    // lone "h" or an empty text gives 0, and "-1" wraps to all 64 bits set.
    const Row rows[] = {
        {"26", 26},
        {"  26  ", 26},
        {"0x1A", 26},
        {"0X1a", 26},
        {"1AH", 26},
        {"1ah", 26},
        {"h", 0},
        {"", 0},
        {"12abc", 12},
        {"1A", 1},
        {"0x1AG5", 26},
        {"-1", 0xFFFFFFFFFFFFFFFFull},
        {"0x123456789", 0x123456789ull},
        {"4294967296", 4294967296ull},
    };
    for (const Row& row : rows)
        EXPECT_EQ(platform::ParseNumberText64(QString::fromLatin1(row.text)), row.expected) << row.text;
}

TEST(NumberText, ThirtyTwoBitVariantKeepsTheLowBits) {
    // Nine hexadecimal digits do not fit 32 bits, so the leading 1 is dropped: 0x123456789 keeps
    // 0x23456789.
    EXPECT_EQ(platform::ParseNumberText(u"0x123456789"), 0x23456789u);
    EXPECT_EQ(platform::ParseNumberText(u"-1"), 0xFFFFFFFFu);
}

TEST(NumberText, DecimalPrefix) {
    struct Row {
        const char* text;
        int expected;
    };
    // Values beyond int saturate at INT_MAX or INT_MIN instead of wrapping; reading stops at the
    // first non-digit after leading blanks and an optional sign.
    const Row rows[] = {{"12", 12},
                        {"  7x", 7},
                        {"-3", -3},
                        {"+5", 5},
                        {"abc", 0},
                        {"", 0},
                        {"99999999999", INT_MAX},
                        {"-99999999999", INT_MIN}};
    for (const Row& row : rows)
        EXPECT_EQ(platform::ReadDecimalPrefix(QString::fromLatin1(row.text)), row.expected) << row.text;
}

TEST(NumberText, HexPrefix) {
    // Leading blanks and a 0x are skipped, and reading stops at the comma; a text with no digit
    // gives an empty result, not zero.
    EXPECT_EQ(platform::ReadHexPrefix(u" 0x5D43, Writer"), 0x5D43u);
    EXPECT_EQ(platform::ReadHexPrefix(u"5d41"), 0x5D41u);
    EXPECT_FALSE(platform::ReadHexPrefix(u"Writer"));
    EXPECT_FALSE(platform::ReadHexPrefix(u""));
    // Digits alone: no blank and no "0x" is skipped, a long run keeps its low bits.
    EXPECT_EQ(platform::ReadHexDigits(u"13.hex"), 0x13u);
    // The 0 is a digit and the x ends the run, so this reads 0.
    EXPECT_EQ(platform::ReadHexDigits(u"0x13"), 0u);
    EXPECT_FALSE(platform::ReadHexDigits(u" 12"));
    // There are twenty digits here, and only the last sixteen fit 64 bits.
    EXPECT_EQ(platform::ReadHexDigits(u"123456789ABCDEF0FEDC"), 0x56789ABCDEF0FEDCull);
}

// The id lists of the settings file are read as the C library reads a base-16
// long of 32 bits; each row is what that reader gives.
TEST(NumberText, HexLong) {
    struct Row {
        const char* name;
        const char* text;
        std::optional<std::int32_t> expected;
    };
    const Row rows[] = {
        {"plain", "5D41", 0x5D41},
        {"digits stop at the comma", "5d43, Writer", 0x5D43},
        {"C blanks before", " \t\r\n\v\f0x5D43", 0x5D43},
        {"plus sign", "+5D41", 0x5D41},
        {"minus sign negates", "-5D41", -0x5D41},
        {"sign then prefix", "-0x10", -0x10},
        {"blank after the sign is no number", "- 5D41", std::nullopt},
        {"sign alone", "+", std::nullopt},
        {"prefix alone is the zero before the x", "0x", 0},
        {"prefix without a digit behind it", "0xG1, Name", 0},
        {"upper-case prefix", "0X1f", 0x1F},
        {"second prefix stops the digits", "0x0x5", 0},
        {"no leading digit", "x5D41", std::nullopt},
        {"name only", "Writer", std::nullopt},
        {"empty", "", std::nullopt},
        {"largest long", "7FFFFFFF", INT32_MAX},
        {"one past the largest long", "80000000", INT32_MAX},
        {"far past the largest long", "123456789ABCDEF0123456789", INT32_MAX},
        {"smallest long", "-80000000", INT32_MIN},
        {"one below the smallest long", "-80000001", INT32_MIN},
        {"far below the smallest long", "-FFFFFFFFFFFFFFFFFFFF", INT32_MIN},
        {"leading zeros never overflow", "000000000000000000005D41", 0x5D41},
    };
    // Overflow clamps toward the sign instead of wrapping, and an empty result means no digit was
    // found; a "0x" with no digit behind it still counts its 0.
    for (const Row& row : rows)
        EXPECT_EQ(platform::ReadHexLong(QString::fromLatin1(row.text)), row.expected) << row.name;
}

TEST(NumberText, UpperCaseHexOfAWidth) {
    struct Row {
        const char* name;
        std::uint64_t value;
        int width;
        const char* expected;
    };
    // The width pads with leading zeros and never truncates; a width of 0 or less gives just the
    // digits needed, at least one.
    const Row rows[] = {
        {"zero has one digit", 0, 0, "0"},     {"zero padded", 0, 2, "00"},
        {"letters upper-case", 0x2A, 0, "2A"}, {"a byte", 0xB, 2, "0B"},
        {"a word", 0x1A2, 4, "01A2"},          {"wider than asked is never cut", 0x1A2, 2, "1A2"},
        {"an address", 0x5D43, 8, "00005D43"}, {"all 64 bits", 0xFEDCBA9876543210ull, 0, "FEDCBA9876543210"},
        {"no width below zero", 7, -3, "7"},
    };
    for (const Row& row : rows) {
        // Both forms must give the same digits for every row.
        EXPECT_EQ(platform::HexText(row.value, row.width), QLatin1String(row.expected)) << row.name;
        EXPECT_EQ(platform::HexDigits(row.value, row.width), row.expected) << row.name;
    }
}
