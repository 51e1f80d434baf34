// The Intel HEX reader against a table of files, and the writer against the
// reader.

#include "fwlibs/intel_hex.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A row expects base and bytes when error is empty, and only the error otherwise.
struct HexCase {
    const char* name;
    std::string text;
    std::uint32_t base = 0;
    Bytes bytes;        // when it reads
    std::string error;  // when it does not
};

// End-of-file record: no data bytes, address 0000, type 01, checksum FF.
const std::string kEnd = ":00000001FF\n";

// Each record gives a count, a 16-bit address, a type, the data and a checksum that makes all the
// bytes sum to zero. For the first row, 03+00+30+00+02+33+7A = E2, so it needs 1E; in the checksum
// row, 01+00+01+00+22 = 24 needs DC, not DD. A type 04 record of 0001 sets the base to 0x10000. A
// type 02 record of 1000 adds 0x1000×16, so with address 0010 the base is 0x10010. Gaps read as
// FF. Data at 0000 and at 0x10000 spans more than the 4096 bytes allowed.
const HexCase kCases[] = {
    {"DataAtItsAddress", ":0300300002337A1E\n" + kEnd, 0x30, {0x02, 0x33, 0x7A}, ""},
    {"LinearAddressRaisesTheRange", ":020000040001F9\n:02000000AABB99\n" + kEnd, 0x10000, {0xAA, 0xBB}, ""},
    {"SegmentAddressIsSixteenTimes", ":020000021000EC\n:01001000559A\n" + kEnd, 0x10010, {0x55}, ""},
    {"GapsReadAsErasedFlash", ":0100000011EE\n:0100030022DA\n" + kEnd, 0, {0x11, 0xFF, 0xFF, 0x22}, ""},
    {"StartAddressesSayNothingOfTheImage", ":0400000508000000EF\n:0100000011EE\n" + kEnd, 0, {0x11}, ""},
    {"LowerCaseCrLfAndBlankLines", ":0100000011ee\r\n\r\n:00000001ff\r\n", 0, {0x11}, ""},
    {"RecordsInAnyOrder", ":0100010022DC\n:0100000011EE\n" + kEnd, 0, {0x11, 0x22}, ""},

    {"BadLineChecksum",
     ":0100000011EE\n:0100010022DD\n" + kEnd,
     0,
     {},
     "line 2: checksum DD is wrong, the line needs DC"},
    {"MissingEndRecord", ":0100000011EE\n", 0, {}, "no end-of-file record"},
    {"AddressOverflow",
     ":020000040001F9\n:02FFFF00AABB9B\n" + kEnd,
     0,
     {},
     "line 2: address overflow: the data runs past the end of its 64 KB range"},
    {"CountDoesNotMatch", ":0200000011ED\n" + kEnd, 0, {}, "line 1: the byte count does not match the record's length"},
    {"NotHexadecimal", ":01000000G1EE\n" + kEnd, 0, {}, "line 1: not an even number of hexadecimal digits"},
    {"NoColon", "0100000011EE\n" + kEnd, 0, {}, "line 1: a record starts with ':'"},
    {"UnknownRecordType", ":00000006FA\n" + kEnd, 0, {}, "line 1: unknown record type 06"},
    {"AddressRecordOfOneByte", ":0100000401FA\n" + kEnd, 0, {}, "line 1: an extended linear address has two bytes"},
    {"EndRecordWithData", ":0100000111ED\n", 0, {}, "line 1: an end-of-file record carries no data"},
    {"TextAfterTheEnd", kEnd + ":0100000011EE\n", 0, {}, "line 2: text after the end-of-file record"},
    {"SameAddressTwice",
     ":020000001122CB\n:0100010033CB\n" + kEnd,
     0,
     {},
     "line 2: data for address 00000001 was given before"},
    {"NoData", kEnd, 0, {}, "no data"},
    {"LargerThanAllowed",
     ":0100000011EE\n:020000040001F9\n:0100000022DD\n" + kEnd,
     0,
     {},
     "line 3: the image would span more than 4096 bytes"},
};

class IntelHexRead : public ::testing::TestWithParam<HexCase> {};

// Reads with a 4096-byte limit; success must come exactly when no error is expected, and only then
// are base and bytes compared.
TEST_P(IntelHexRead, ReadsOrNamesTheLine) {
    const HexCase& row = GetParam();
    intel_hex::Image image;
    std::string error;
    const bool read = intel_hex::Read(row.text, 4096, image, error);
    EXPECT_EQ(error, row.error);
    EXPECT_EQ(read, row.error.empty());
    if (read) {
        EXPECT_EQ(image.base, row.base);
        EXPECT_EQ(image.bytes, row.bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, IntelHexRead, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// 40 bytes from 0xFFF8 cross 0x10000 after the first 8, so in both linear and segment form the
// written address records must carry the reader across that boundary; the 64-byte limit leaves
// room for all 40 bytes.
TEST(IntelHexWrite, ReadsBackAcrossA64KBoundaryInBothAddressings) {
    intel_hex::Image image{0xFFF8, Bytes(40)};
    for (std::size_t i = 0; i < image.bytes.size(); ++i)
        image.bytes[i] = std::uint8_t(i * 7 + 1);
    for (const auto addressing : {intel_hex::Addressing::Linear, intel_hex::Addressing::Segment}) {
        const std::string text = intel_hex::Write(image, addressing);
        intel_hex::Image back;
        std::string error;
        ASSERT_TRUE(intel_hex::Read(text, 64, back, error)) << error << '\n' << text;
        EXPECT_EQ(back.base, image.base);
        EXPECT_EQ(back.bytes, image.bytes);
    }
}

}  // namespace
