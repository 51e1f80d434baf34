/*
 * Checks the number helpers on their own. These cover how integers, hex and fixed-point reals are
 * rendered as text, and how a real is read from the front of a text and cut to a byte or a 64-bit
 * integer. They also cover how the dependency recorder moves marked parameters ahead in its order.
 */
#include "params/number_format.h"
#include "params/dependency_recorder.h"
#include "tests/support/qt_print.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(NumberFormat, RenderingsOfTheFileFormats) {
    // FormatLong32 reads the low 32 bits as a signed number, so 0xFFFFFFFF gives -1.
    EXPECT_EQ(FormatLong32(0x100000005LL), "5");  // only the low 32 bits
    EXPECT_EQ(FormatLong32(0xFFFFFFFFLL), "-1");
    EXPECT_EQ(FormatInt64(-5), "-5");
    EXPECT_EQ(FormatHex64(-1), "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(FormatHex32(0x1234ABCDEFLL), "34ABCDEF");
    EXPECT_EQ(FormatFixed(433.92, 3), "433.920");
    EXPECT_EQ(FormatFixed(433.92, 0), "434");
    EXPECT_EQ(FormatFixed(2.5, 0), "2");  // as printf rounds the exact binary value
    EXPECT_EQ(FormatFixed(-0.125, 2), "-0.12");
}

TEST(NumberFormat, RealsReadAndCut) {
    EXPECT_EQ(ReadRealPrefix(u"12.5abc"), 12.5);
    EXPECT_EQ(ReadRealPrefix(u"  -3"), -3.0);
    EXPECT_EQ(ReadRealPrefix(u"x"), 0.0);
    EXPECT_EQ(ReadRealPrefix(u"1e3"), 1000.0);

    // The result is the cut integer's low byte: 300 is 0x12C, leaving 44, and -1 leaves 255. A
    // value out of range, or NaN, gives 0.
    EXPECT_EQ(LowByteOfReal(300), 44);
    EXPECT_EQ(LowByteOfReal(-1), 255);
    EXPECT_EQ(LowByteOfReal(2.9), 2);
    EXPECT_EQ(LowByteOfReal(1e300), 0);
    EXPECT_EQ(LowByteOfReal(std::nan("")), 0);

    EXPECT_EQ(CutToInt64(2.9), 2);
    EXPECT_EQ(CutToInt64(-2.9), -2);
    // Out-of-range values and NaN both give the smallest int64.
    EXPECT_EQ(CutToInt64(1e300), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(CutToInt64(std::nan("")), std::numeric_limits<std::int64_t>::min());
}

// Marked entries that stand after a in the order move to just before it, in ascending order.
// Marked entries before a, a itself, and an a that is not in the order all leave the order as it
// was.
TEST(DependencyRecorder, ReorderMovesMarkedParametersBeforeTheOneThatReadsThem) {
    struct Row {
        const char* name;
        std::vector<int> marked;
        int a;
        std::vector<int> expected;
    };
    const Row rows[] = {
        {"later ones move, ascending", {4, 3}, 1, {0, 3, 4, 1, 2}},
        {"earlier ones stay", {0}, 2, {0, 1, 2, 3, 4}},
        {"itself stays", {2}, 2, {0, 1, 2, 3, 4}},
        {"unknown a changes nothing", {4}, 9, {0, 1, 2, 3, 4}},
        {"a leading a takes the later ones before it", {4}, 0, {4, 0, 1, 2, 3}},
    };
    for (const Row& row : rows) {
        CDependencyRecorder recorder;
        recorder.Resize(5);
        recorder.SetOrder({0, 1, 2, 3, 4});
        for (int n : row.marked)
            recorder.Mark(n);
        recorder.Mark(7);  // beyond the flags: ignored
        recorder.ReorderBy(row.a);
        EXPECT_EQ(recorder.Order(), row.expected) << row.name;
    }
}
