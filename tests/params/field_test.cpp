// Bit fields of the register image: where a mask puts a field, how values
// are written (combined, masked, cut) and read back.

#include "tests/params/params_fixture.h"

// Each row pairs a mask with the shift of its lowest set bit and the number of bytes up to its
// highest set bit. For example, 0x0F00 has bits 8 to 11, so it gives shift 8 and 2 bytes, and
// 0x80000000 has only bit 31, so it gives shift 31 and 4 bytes. Mask 0 has no set bit and gives
// shift 64 with 0 bytes.
TEST(FieldGeometry, FromTheMask) {
    struct Row {
        std::uint64_t mask;
        int shift;
        int bytes;
    };
    const Row rows[] = {
        {0x0F00, 8, 2}, {0, 64, 0}, {0x01, 0, 1}, {0xFF, 0, 1}, {0x100, 8, 2}, {0x80000000, 31, 4}, {0xFFFFFFFF, 0, 4},
    };
    for (const Row& row : rows) {
        const FieldGeometry geometry = GeometryOf(row.mask);
        // The mask is printed in hex on failure so the failing row can be told apart.
        EXPECT_EQ(geometry.shift, row.shift) << std::hex << row.mask;
        EXPECT_EQ(geometry.byteCount, row.bytes) << std::hex << row.mask;
    }
}

// Each row builds one or two hidden parameters into a 4-byte zero image. The two-byte row traces
// like this: mask 0FF0 has shift 4, so 0xABC becomes 0xABC0, and the mask keeps 0x0BC0. From
// address 2 that is written low byte first as C0 0B, and the recorded field is the kept bits
// shifted back down, 0xBC.
TEST_F(ParamsTest, FieldsAreCombinedMaskedAndCut) {
    struct Row {
        const char* name;
        QByteArray params;
        QByteArray image;    // after building into 4 zero bytes
        std::int64_t field;  // of P0
    };
    const Row rows[] = {
        {"constant in the low bits", Hidden(0, "0", "07", "5"), QByteArray("\x05\0\0\0", 4), 5},
        {"shared byte", Hidden(0, "1", "0F", "0xA") + Hidden(1, "1", "F0", "0xB"), QByteArray("\0\xBA\0\0", 4), 0xA},
        {"real cut toward zero", Hidden(0, "0", "FF", "2.9"), QByteArray("\x02\0\0\0", 4), 2},
        {"negative keeps the mask's bits", Hidden(0, "0", "0F", "-1"), QByteArray("\x0F\0\0\0", 4), 0x0F},
        {"too wide for the mask", Hidden(0, "0", "F0", "0x1F"), QByteArray("\xF0\0\0\0", 4), 0x0F},
        {"spans two bytes, little-endian", Hidden(0, "2", "0FF0", "0xABC"), QByteArray("\0\0\xC0\x0B", 4), 0xBC},
        {"mask 0 writes nothing", Hidden(0, "0", "0", "7"), QByteArray(4, '\0'), 0},
    };
    for (const Row& row : rows) {
        Load(row.params, QString::fromLatin1(row.name).replace(u' ', u'_'));
        // This starts false so the check below proves that Build sets it.
        bool complete = false;
        EXPECT_EQ(Build(4, &complete), row.image) << row.name;
        EXPECT_TRUE(complete) << row.name;
        EXPECT_EQ(set->ControlAt(0)->Record().fieldValue, row.field) << row.name;
        EXPECT_TRUE(sink.Messages().empty()) << row.name;
    }
}

// P0 alone writes 0x30 into byte 0 (3 under mask F0), and each row adds a P1 that fails. The image
// must still hold P0's byte while complete turns false and exactly one message names P1. In the
// first row, mask FF00 from address 3 needs byte 4 of a 4-byte image.
TEST_F(ParamsTest, FailedFieldsAreReportedAndTheRestStillWritten) {
    struct Row {
        const char* name;
        QByteArray param;
        const char* key;
        QString engineMessage;
    };
    const Row rows[] = {
        {"beyond the image", Hidden(1, "3", "FF00", "1"), "S_Err21", {}},
        {"beyond, far", Hidden(1, "FFFFFFFF", "FF", "1"), "S_Err21", {}},  // an address that wraps negative
        {"formula fails", Hidden(1, "0", "FF", "1/0"), "S_Err22", "division by zero"},
        {"formula gives a text", Hidden(1, "0", "FF", "(\"abc\")"), "S_Err23", {}},
    };
    for (const Row& row : rows) {
        sink.Clear();
        Load(Hidden(0, "0", "F0", "3") + row.param, QString::fromLatin1(row.name).replace(u' ', u'_'));
        // This starts true so the check below proves that Build clears it.
        bool complete = true;
        EXPECT_EQ(Build(4, &complete), QByteArray("\x30\0\0\0", 4)) << row.name;
        EXPECT_FALSE(complete) << row.name;
        ASSERT_EQ(sink.Messages().size(), 1u) << row.name;
        const Message& message = sink.Messages()[0];
        EXPECT_EQ(message.text, row.key) << row.name;
        EXPECT_EQ(message.captionKey, kErrorCaption);
        // The first argument names the failing section; only a failed formula adds the engine's
        // own text as a second one.
        platform::TextArgs args{QStringLiteral("P1")};
        if (!row.engineMessage.isEmpty())
            args.push_back(row.engineMessage);
        EXPECT_EQ(message.args, args) << row.name;
    }
}

TEST_F(ParamsTest, ReadingTakesTheFieldsBits) {
    Load(Hidden(0, "4", "0F00", "0") + Hidden(1, "0", "0", "0") + Hidden(2, "1", "FFFF00", "0"));
    const QByteArray image("\x00\x21\x43\x65\xAB\xCD", 6);
    // This starts at 99 so each read is seen to overwrite it, even with mask 0.
    std::uint64_t value = 99;
    ASSERT_TRUE(set->ControlAt(0)->ReadFromImage(View(image), value));
    EXPECT_EQ(value, 0xDu);  // bits 8-11 of the word CDAB at offset 4
    ASSERT_TRUE(set->ControlAt(1)->ReadFromImage(View(image), value));
    EXPECT_EQ(value, 0u);  // mask 0
    // Mask FFFF00 from offset 1 spans the bytes 21 43 65, read as 0x654321; masking and a shift of
    // 8 leave 0x6543.
    ASSERT_TRUE(set->ControlAt(2)->ReadFromImage(View(image), value));
    EXPECT_EQ(value, 0x6543u);  // the upper two of three bytes from offset 1
    EXPECT_TRUE(sink.Messages().empty());

    // Five bytes end before byte 5, which P0's two-byte field at offset 4 needs, so the read fails
    // and reports S_Err21 for P0.
    EXPECT_FALSE(set->ControlAt(0)->ReadFromImage(View(image.left(5)), value));
    ASSERT_EQ(sink.Texts(), std::vector<QString>{"S_Err21"});
    EXPECT_EQ(sink.Messages()[0].args, platform::TextArgs{"P0"});
}
