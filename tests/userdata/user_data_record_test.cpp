// The user-specified data record byte by byte, the TQ3307's block for the
// writer, the seed expressions and the decoder's refusals.

#include "userdata/user_data_record.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Adds the bytes in the half-open range [from, to) as unsigned values, so bytes from 0x80 up count
// as 128 to 255 instead of as negative chars.
unsigned Sum(const QByteArray& bytes, int from, int to) {
    unsigned sum = 0;
    for (int i = from; i < to; ++i)
        sum += quint8(bytes[i]);
    return sum;
}

// The whole record with its trailer read as one 16-bit number sums to 0.
bool TrailerCloses(const QByteArray& record) {
    // The trailer is the last two bytes, low byte first, so bytes 34 12 read as 0x1234.
    const int end = int(record.size()) - 2;
    const unsigned trailer = quint8(record[end]) | unsigned(quint8(record[end + 1])) << 8;
    // Only the low 16 bits of the byte sum plus the trailer have to be zero, so any carry past 16
    // bits is dropped.
    return ((Sum(record, 0, end) + trailer) & 0xFFFF) == 0;
}

// Reads seed text such as "N+1" through ReadSeedConfig and fills the remaining fields in the order
// address, bit width, value, selector; the selector defaults to 0.
UserDataItem Item(const char* expression, std::uint32_t addr, std::uint8_t bits, std::uint64_t value,
                  std::uint8_t selector = 0) {
    return {ReadSeedConfig(QString::fromLatin1(expression)), addr, bits, value, selector};
}

}  // namespace

TEST(UserDataRecord, Tq8808RecordWithBothItems) {
    const std::vector<UserDataItem> items = {Item("N+1", 0x40, 16, 0x1234),
                                             Item("N-3", 0x123456, 40, 0xFF'ABCD'EF01'23)};
    const QByteArray record = BuildUserDataRecord(items);
    // Two items give a 16-byte header, two 16-byte items and a 2-byte trailer: 16 + 32 + 2 = 50.
    ASSERT_EQ(record.size(), 50);
    // Header byte 1 holds the item count and byte 8 the total length (0x32 = 50); the last byte
    // closes the header sum: 0xC5 + 0x02 + 0x32 + 0x07 = 0x100.
    EXPECT_EQ(record.mid(0, 16).toHex(' '), "c5 02 00 00 00 00 00 00 32 00 00 00 00 00 00 07");
    // The general item carries its mode code (8 for N+1), the address low byte first, the width
    // 0x10, the value low byte first, the step byte at item byte 12 and a checksum at byte 15:
    // 08+01+40+10+33+34+12+2E = 0x100.
    EXPECT_EQ(record.mid(16, 16).toHex(' '), "08 01 40 00 00 10 33 34 12 00 00 00 00 00 00 2e");
    // Only the low 40 bits of the value are kept.
    EXPECT_EQ(record.mid(32, 16).toHex(' '), "0b 01 56 34 12 28 33 23 01 ef cd ab 03 00 00 6f");
    // The header and each item are closed on their own, each summing to a multiple of 256.
    for (int at : {0, 16, 32})
        EXPECT_EQ(Sum(record, at, at + 16) % 256, 0u) << at;
    EXPECT_TRUE(TrailerCloses(record));

    QString reason;
    const auto decoded = DecodeUserDataRecord(record, &reason);
    ASSERT_TRUE(decoded) << reason.toStdString();
    std::vector<UserDataItem> expected = items;
    // The decoder returns only what the record holds, so the 48-bit value is cut to its low 40
    // bits before comparing.
    expected[1].value &= 0xFF'FFFF'FFFF;
    EXPECT_EQ(*decoded, expected);
    // For TQ8808 the writer takes the record unchanged.
    EXPECT_EQ(WriterUserDataBlock(QStringLiteral("TQ8808"), record), record);
}

TEST(UserDataRecord, RecordWithoutItemsIsHeaderAndTrailer) {
    const QByteArray record = BuildUserDataRecord({});
    // With no items only the 16-byte header and the 2-byte trailer remain.
    ASSERT_EQ(record.size(), 18);
    EXPECT_EQ(record[1], 0);
    EXPECT_EQ(record[8], 18);
    EXPECT_TRUE(TrailerCloses(record));
    EXPECT_EQ(DecodeUserDataRecord(record), std::vector<UserDataItem>{});
}

TEST(UserDataRecord, Tq3307ItemAndItsWriterBlock) {
    const UserDataItem item = Item("N-3", 0x14, 32, 0x1'DEAD'BEEF, 1);
    const QByteArray record = BuildTq3307UserDataRecord(item);
    // The TQ3307 item is 24 bytes, so one item gives 16 + 24 + 2 = 42.
    ASSERT_EQ(record.size(), 42);
    EXPECT_EQ(record.mid(0, 16).toHex(' '), "c5 01 00 00 00 00 00 00 2a 00 00 00 00 00 00 10");
    // Here the code is 7 for N-3, the selector 01 follows the width 0x20, the value takes four
    // bytes, the step 03 lands at item byte 16 and the checksum 55 at byte 20, with zero padding
    // around them.
    EXPECT_EQ(record.mid(16, 24).toHex(' '), "07 01 00 00 14 00 00 20 01 33 00 00 ef be ad de 03 00 00 00 55 00 00 00");
    EXPECT_TRUE(TrailerCloses(record));
    UserDataItem expected = item;
    // Four value bytes keep only the low 32 bits, so 0x1DEADBEEF reads back as 0xDEADBEEF.
    expected.value = 0xDEADBEEF;
    EXPECT_EQ(DecodeUserDataRecord(record), std::vector<UserDataItem>{expected});

    // The writer takes the item in the order of a general one.
    const QByteArray block = WriterUserDataBlock(QStringLiteral("tq3307"), record);
    // Dropping the padding leaves 16 + 16 + 2 = 34 bytes, so the length byte becomes 0x22 and the
    // header checksum 0x18.
    ASSERT_EQ(block.size(), 34);
    EXPECT_EQ(block.mid(0, 16).toHex(' '), "c5 01 00 00 00 00 00 00 22 00 00 00 00 00 00 18");
    // The mode code stays 7 instead of the general 11, while the step again sits at item byte 12
    // and the checksum at byte 15.
    EXPECT_EQ(block.mid(16, 16).toHex(' '), "07 01 14 00 00 20 01 33 ef be ad de 03 00 00 55");
    EXPECT_TRUE(TrailerCloses(block));
}

TEST(UserDataRecord, SeedExpressionsAndTheirModeCodes) {
    struct Row {
        const char* text;
        SeedConfig seed;
        int generalCode;
        int tq3307Code;
        int stepByte;
    };
    const Row rows[] = {
        {"N+1", {SeedMode::PlusOne, 1}, 8, 4, 0},     {"N-1", {SeedMode::MinusOne, 1}, 9, 5, 0},
        {"N+5", {SeedMode::PlusK, 5}, 10, 6, 5},      {"N-3", {SeedMode::MinusK, 3}, 11, 7, 3},
        {"N+0x10", {SeedMode::PlusK, 16}, 10, 6, 16},  // the step reads as device-file numbers do
        {"N-0", {SeedMode::MinusK, 0}, 11, 7, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const SeedConfig seed = ReadSeedConfig(QString::fromLatin1(row.text));
        EXPECT_EQ(seed, row.seed);
        EXPECT_EQ(ReadSeedConfig(SeedConfigText(seed)), seed);
        const UserDataItem item{seed, 0, 8, 0, 0};
        const QByteArray general = BuildUserDataRecord({item});
        EXPECT_EQ(general[16], row.generalCode);
        // The general item keeps its step at item byte 12, the TQ3307 item at item byte 16; N+1
        // and N-1 store 0 there although their SeedConfig step is 1.
        EXPECT_EQ(general[16 + 12], row.stepByte);
        const QByteArray tq3307 = BuildTq3307UserDataRecord(item);
        EXPECT_EQ(tq3307[16], row.tq3307Code);
        EXPECT_EQ(tq3307[16 + 16], row.stepByte);
    }
    EXPECT_EQ(SeedConfigText({SeedMode::MinusK, 3}), "N-3");
    EXPECT_EQ(SeedConfigText({SeedMode::PlusK, 255}), "N+255");
}

TEST(UserDataRecord, SeedStepFieldRule) {
    struct Row {
        bool plus;
        const char* field;
        std::optional<QString> expression;
    };
    const Row rows[] = {
        {true, "255", "N+255"}, {true, "256", std::nullopt},
        {true, "", "N+0"},      {true, "abc", "N+0"},  // not a number reads 0
        {false, "1", "N-1"},    {false, "-1", std::nullopt},
    };
    // The step has to fit one byte: 255 is taken, while 256 and negative numbers give no
    // expression.
    for (const Row& row : rows)
        EXPECT_EQ(SeedExpression(row.plus, QString::fromLatin1(row.field)), row.expression) << row.field;
}

TEST(UserDataRecord, DecoderRefusesBrokenRecords) {
    // The good record is 34 bytes (header, one general item, trailer), and each row damages its
    // own copy of it.
    const QByteArray good = BuildUserDataRecord({Item("N+1", 0x40, 16, 0x1234)});
    struct Row {
        const char* name;
        std::function<void(QByteArray&)> damage;
        const char* reason;
    };
    // The mark and length damages also break checksums yet report their own reason, so those
    // checks run before any checksum check.
    const Row rows[] = {
        {"too long", [](QByteArray& r) { r += '\0'; }, "a record is 18, 34, 42 or 50 bytes long, not 35"},
        {"too short", [](QByteArray& r) { r.truncate(10); }, "a record is 18, 34, 42 or 50 bytes long, not 10"},
        {"wrong mark", [](QByteArray& r) { r[0] = char(0xC4); }, "the record starts with C4, not C5"},
        {"length byte", [](QByteArray& r) { r[8] = 50; }, "the header gives a length of 50, the record has 34"},
        {"item count",
         [](QByteArray& r) {
             // Raising the count by one lifts the header sum by one, so byte 15 drops by one to
             // keep the header closed and leave the count check as the one that fails.
             r[1] = 2;
             r[15] = char(r[15] - 1);
         },
         "the header counts 2 items, the record holds 1"},
        {"header sum", [](QByteArray& r) { r[3] = 1; }, "the header checksum does not match"},
        {"item sum", [](QByteArray& r) { r[20] = 1; }, "the checksum of item 1 does not match"},
        {"mode code",
         [](QByteArray& r) {
             // Lowering the mode code from 8 to 3 takes 5 off the item sum; adding 5 to the item's
             // checksum byte keeps it closed, so only the unknown mode is reported.
             r[16] = 3;
             r[31] = char(r[31] + 5);
         },
         "item 1 has no mode 3"},
        {"trailer", [](QByteArray& r) { r[33] = char(r[33] + 1); }, "the record checksum does not match"},
    };
    for (const Row& row : rows) {
        QByteArray record = good;
        row.damage(record);
        QString reason;
        EXPECT_FALSE(DecodeUserDataRecord(record, &reason)) << row.name;
        EXPECT_EQ(reason, row.reason) << row.name;
    }
}
