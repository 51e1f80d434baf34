/*
 * Checks the printf-style formatter with matching arguments, and with texts whose conversions and
 * arguments disagree, where it must never read an argument that is not there.
 */
#include "platform/text_format.h"

#include <gtest/gtest.h>

using platform::FormatText;
using platform::TextArgs;

TEST(TextFormat, FormatsLikePrintf) {
    struct Row {
        const char* name;
        QString format;
        TextArgs args;
        QString expected;
    };
    // %04X pads 0x1A2 to 01A2, and %02x writes b in lower case after a 0. A 32-bit %d sees
    // 0xFFFFFFFF as -1. Widths count characters, so two Chinese characters fill half of %-4s.
    const Row rows[] = {
        {"string and int", "%s: %d", {QString("P3"), 7}, "P3: 7"},
        {"hex widths", "FW:%04XH %02x", {0x1a2, 0xB}, "FW:01A2H 0b"},
        {"64-bit", "%I64X %I64d %lld", {0x123456789ull, -5ll, 1ll << 40}, "123456789 -5 1099511627776"},
        {"32-bit conversions take the low half", "%X %d", {0x123456789ull, 0xFFFFFFFFu}, "23456789 -1"},
        {"unsigned", "%u", {-1}, "4294967295"},
        {"float", "%.2f MHz", {433.92}, "433.92 MHz"},
        {"percent", "100%% %s", {QString("done")}, "100% done"},
        {"wide texts count characters",
         "[%-4s][%3s][%.1s]",
         {QString("确定"), QString("中"), QString("简体")},
         "[确定  ][  中][简]"},
        {"char", "%c", {int('A')}, "A"},
        {"star width", "%*d", {5, 42}, "   42"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(FormatText(row.format, row.args), row.expected) << row.name;
}

TEST(TextFormat, MismatchedTextsNeverReadMissingArguments) {
    struct Row {
        const char* name;
        QString format;
        TextArgs args;
        QString expected;
    };
    // A conversion left without a fitting argument is copied as written. The huge width is capped,
    // giving 399 blanks before the 1.
    const Row rows[] = {
        {"missing argument stays as written", "%s and %d", {QString("one")}, "one and %d"},
        {"no arguments at all", "%s%%%d", {}, "%s%%d"},
        {"text for a number stays as written", "%d items", {QString("x")}, "%d items"},
        {"number for a text is shown", "%s", {12}, "12"},
        {"unknown conversion", "%y %s", {QString("a")}, "%y a"},
        {"lone percent at the end", "50%", {}, "50%"},
        {"surplus arguments ignored", "%d", {1, 2, 3}, "1"},
        {"huge width is bounded", "%999999d", {1}, QString(400 - 1, ' ') + "1"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(FormatText(row.format, row.args), row.expected) << row.name;
}
