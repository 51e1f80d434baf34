/*
 * Checks how CDriverCatalogue turns the [Driver] section of a device's .rfg file into numbered
 * byte items, and what it answers from them. It derives the chip number from the device name, and
 * builds a block of a length word, the item bytes and a byte sum. It reads the identity address
 * from item 2 and the board length from item 4, and reads the image length straight from the file.
 * The fixture writes each file into a temporary tree and loads it under a name. Entries stay in
 * load order, and each lookup either counts case in names or ignores it.
 */
#include "devices/driver_catalogue.h"
#include "devices/device_file.h"
#include "tests/support/temp_tree.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

class DriverCatalogueTest : public ::testing::Test {
protected:
    // Writes Body/<name>.rfg with the given "Driver" lines and loads it.
    void Load(const QString& name, const QByteArray& driverLines) {
        // The [filter] section in front keeps [Driver] from being the file's first section, so the
        // loader has to find it among others.
        const QString path = tree.Write("Body/" + name + ".rfg", "[filter]\nv=1\n[Driver]\n" + driverLines);
        catalogue.LoadDriverSection(name, path);
    }
    Bytes Block(const QString& name) const {
        // The buffer is sized from GetDriverBlockSize, so the block comes out exactly as long as
        // the catalogue says it needs.
        Bytes block(size_t(catalogue.GetDriverBlockSize(name)));
        EXPECT_TRUE(catalogue.BuildDriverBlock(name, block));
        return block;
    }
    std::vector<Bytes> Items(const QString& name) const {
        std::vector<Bytes> items;
        // QString == counts case, so only entries of this exact spelling are gathered, the items
        // of all of them in load order.
        for (const CDriver& driver : catalogue.Drivers())
            if (driver.name == name)
                for (const CDrvItem& item : driver.items)
                    items.push_back(item.bytes);
        return items;
    }

    TempTree tree;
    CDriverCatalogue catalogue;
};

}  // namespace

// Traced: "AB12G4" skips A and B although they are hex digits, starts at 1 and stops at G, giving
// 0x12. "X123456789" reads nine hex digits and keeps the low 32 bits, 0x23456789. A name with no
// decimal digit gives 0.
TEST_F(DriverCatalogueTest, ChipNumberIsTheNameReadAsHexFromItsFirstDecimalDigit) {
    struct Row {
        const char* name;
        std::uint32_t chipNumber;
    };
    const Row rows[] = {
        {"TQ3307", 0x3307}, {"RXTX", 0},          {"TQ5A21B", 0x5A21B},       {"AB12G4", 0x12},
        {"tq00ff", 0xFF},   {"TQ8808-1", 0x8808}, {"X123456789", 0x23456789},  // wraps at 32 bits
    };
    for (const Row& row : rows)
        Load(QString::fromLatin1(row.name), "");
    ASSERT_EQ(catalogue.Drivers().size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(catalogue.Drivers()[i].chipNumber, rows[i].chipNumber) << rows[i].name;
}

// A line is a decimal count, then comma-separated hex values. The count fixes the item length,
// values fill from the front, each cut to its low 8 bits, and a count that fails to parse or to
// fit drops the key.
TEST_F(DriverCatalogueTest, ItemsTakeTheirCountAndHexBytes) {
    struct Row {
        const char* line;
        std::vector<Bytes> items;  // empty: the key is skipped
    };
    const Row rows[] = {
        {"2,A5,5A", {{0xA5, 0x5A}}},
        {"3", {{0, 0, 0}}},               // no comma: count zero bytes
        {"3,1", {{1, 0, 0}}},             // missing values stay 0
        {"1,AA,BB", {{0xAA}}},            // surplus values ignored
        {"2,1FF,zz", {{0xFF, 0}}},        // low 8 bits; no hex digit gives 0
        {"2, 0x12 , c", {{0x12, 0x0C}}},  // blanks and 0x around a value
        {"0", {Bytes{}}},                 // an empty item still takes its position
        {"x,1", {}},                      // no count
        {"-1,AA", {}},                    // no count we can hold
        {"99999999999,AA", {}},
    };
    for (const Row& row : rows) {
        // A fresh catalogue for each row makes front() this row's entry; the same file is
        // overwritten every time.
        CDriverCatalogue fresh;
        const QString path = tree.Write("Body/Item.rfg", QByteArray("[Driver]\n0=") + row.line + "\n");
        fresh.LoadDriverSection("Item", path);
        std::vector<Bytes> items;
        for (const CDrvItem& item : fresh.Drivers().front().items)
            items.push_back(item.bytes);
        EXPECT_EQ(items, row.items) << row.line;
    }
}

TEST_F(DriverCatalogueTest, SkippedKeysTakeNoPositionAndTheBlockCarriesLengthAndSum) {
    Load("TQ3307", "0=2,A5,5A\n1=x\n2=1,10\n");
    EXPECT_EQ(Items("TQ3307"), (std::vector<Bytes>{{0xA5, 0x5A}, {0x10}}));
    // Two length bytes, three item bytes and two sum bytes make 7.
    EXPECT_EQ(catalogue.GetDriverBlockSize("TQ3307"), 7);
    // The sum covers everything before it, the length word included: 0x07 + 0xA5 + 0x5A + 0x10 =
    // 0x116, stored low byte first as 16 01.
    EXPECT_EQ(Block("TQ3307"), (Bytes{0x07, 0x00, 0xA5, 0x5A, 0x10, 0x16, 0x01}));
    // Key "2" moved to position 1: there is no identity address.
    EXPECT_FALSE(catalogue.GetDriverIdentity("TQ3307"));
}

TEST_F(DriverCatalogueTest, EnumerationStopsAtTheFirstEmptyKey) {
    // Key 3 is empty, so keys after it are never read and only three items exist. Without an item
    // 4 there is no board length, while the identity address still comes from item 2.
    Load("TQ4620", "0=1,01\n1=1,02\n2=1,F0\n3=\n4=1,120\n");
    EXPECT_EQ(Items("TQ4620").size(), 3u);
    EXPECT_FALSE(catalogue.GetEvBoardLength("TQ4620"));
    const auto identity = catalogue.GetDriverIdentity("TQ4620");
    ASSERT_TRUE(identity);
    // The chip id is the number from the name, not from any item.
    EXPECT_EQ(identity->chipId, 0x4620);
    EXPECT_EQ(identity->idAddress, 0xF0);
    // The image length is read from the file, not from the items.
    EXPECT_EQ(ReadImageLength({tree.Path("Body")}, "TQ4620"), 0x120);
}

TEST_F(DriverCatalogueTest, QueriesCompareNamesAsEachOneMust) {
    // Five items, so item 2 gives the identity address and item 4 the board length; "120" kept to
    // its low byte gives 0x20.
    Load("TQ3307", "0=1,01\n1=1,02\n2=1,F0\n3=1,03\n4=1,120\n");
    Load("tq3307", "0=2,0A,0B\n");
    // Without regard to case: the first entry answers.
    EXPECT_EQ(catalogue.GetEvBoardLength("tq3307"), std::optional<std::uint16_t>(0x20));
    ASSERT_TRUE(catalogue.GetDriverIdentity("Tq3307"));
    EXPECT_EQ(catalogue.GetDriverIdentity("Tq3307")->chipId, 0x3307);
    // Exactly: each entry answers for its own spelling only.
    EXPECT_EQ(catalogue.GetDriverBlockSize("TQ3307"), 9);
    EXPECT_EQ(catalogue.GetDriverBlockSize("tq3307"), 6);
    EXPECT_EQ(catalogue.GetDriverBlockSize("Tq3307"), 0);
    Bytes block(6);
    EXPECT_FALSE(catalogue.BuildDriverBlock("Tq3307", block));
    EXPECT_FALSE(catalogue.GetEvBoardLength("TQ9999"));
    EXPECT_FALSE(catalogue.GetDriverIdentity("TQ9999"));
}

TEST_F(DriverCatalogueTest, EmptyItemsGiveNoIdentityAddressOrBoardLength) {
    // Five items of zero length: the positions exist, but none has a byte to read, and the block
    // holds only the length and the sum.
    Load("TQ5733", "0=0\n1=0\n2=0\n3=0\n4=0\n");
    EXPECT_FALSE(catalogue.GetDriverIdentity("TQ5733"));
    EXPECT_FALSE(catalogue.GetEvBoardLength("TQ5733"));
    EXPECT_EQ(catalogue.GetDriverBlockSize("TQ5733"), 4);
}

TEST_F(DriverCatalogueTest, MissingDriverSectionGivesABlockOfLengthAndSumOnly) {
    // A file without [Driver] and a path with no file both still give an entry, one with no items.
    catalogue.LoadDriverSection("TQ2105", tree.Write("Body/TQ2105.rfg", "[filter]\nv=1\n"));
    catalogue.LoadDriverSection("TQ4000", tree.Path("Body/TQ4000.rfg"));  // no file at all
    // Length 4 and a sum of just the length word, also 4.
    EXPECT_EQ(Block("TQ2105"), (Bytes{0x04, 0x00, 0x04, 0x00}));
    EXPECT_EQ(Block("TQ4000"), (Bytes{0x04, 0x00, 0x04, 0x00}));
}

TEST_F(DriverCatalogueTest, BlockStopsCopyingAtTheFirstItemThatDoesNotFit) {
    Load("TQ9150", "0=2,A5,5A\n1=1,10\n");
    // Filled with 0xEE so the expectation shows that every byte gets written.
    Bytes shorter(5, 0xEE);
    ASSERT_TRUE(catalogue.BuildDriverBlock("TQ9150", shorter));
    // Five bytes leave room for one item byte. The first item needs two, so nothing is copied, the
    // gap is zeroed and the sum is just 0x05.
    EXPECT_EQ(shorter, (Bytes{0x05, 0x00, 0x00, 0x05, 0x00}));
    Bytes longer(9, 0xEE);
    ASSERT_TRUE(catalogue.BuildDriverBlock("TQ9150", longer));
    // Nine bytes take both items (3 bytes) and zero the two spare bytes; the sum is 0x09 + 0xA5 +
    // 0x5A + 0x10 = 0x118.
    EXPECT_EQ(longer, (Bytes{0x09, 0x00, 0xA5, 0x5A, 0x10, 0x00, 0x00, 0x18, 0x01}));
    // A block must hold its length and sum, and its length must fit 16 bits.
    Bytes tiny(3);
    EXPECT_FALSE(catalogue.BuildDriverBlock("TQ9150", tiny));
    Bytes huge(0x10000);
    EXPECT_FALSE(catalogue.BuildDriverBlock("TQ9150", huge));
}

// Hex digits are read from just after the comma up to the first non-hex character, so "40h" gives
// 0x40 and "0x20" stops at x, giving 0. No digit there, a blank first, or a value over 0xFFFF
// gives -1, as does a missing key or file. Leading zeros do not count against the 16 bits.
TEST_F(DriverCatalogueTest, ImageLengthIsTheHexNumberRightAfterTheComma) {
    struct Row {
        const char* key4;  // nullptr: no key "4"
        int length;
    };
    const Row rows[] = {
        {"1,120", 0x120}, {"1,20", 0x20}, {"1,0000FFFF", 0xFFFF}, {"1,40h", 0x40}, {"1,0x20", 0}, {"1", -1},
        {"1,", -1},       {"1, 20", -1},  {"1,G1", -1},           {"1,10000", -1}, {nullptr, -1},
    };
    for (const Row& row : rows) {
        QByteArray file = "[Driver]\n0=1,00\n";
        if (row.key4)
            file += QByteArray("4=") + row.key4 + "\n";
        // Each row rewrites the same file, so each lookup sees only that row's key 4.
        tree.Write("Body/Len.rfg", file);
        EXPECT_EQ(ReadImageLength({tree.Path("Body")}, "Len"), row.length) << (row.key4 ? row.key4 : "none");
    }
    EXPECT_EQ(ReadImageLength({tree.Path("Body")}, "NoSuchDevice"), -1);
}

TEST_F(DriverCatalogueTest, BadDeviceFilesLoadAsFarAsTheyCan) {
    const QString fixtures = SourceFolder() + "/tests/data/devices/";
    // These fixtures break the format; loading must still go on, and the items that survive are
    // checked below.
    catalogue.LoadDriverSection("garbage", fixtures + "garbage.rfg");
    catalogue.LoadDriverSection("huge", fixtures + "huge.rfg");
    EXPECT_EQ(Items("garbage"), (std::vector<Bytes>{{0, 0}, {0}, {1, 2, 3}}));
    const std::vector<Bytes> huge = Items("huge");
    ASSERT_EQ(huge.size(), 3u);
    EXPECT_EQ(huge[0], Bytes(size_t(kMaxDriverItemBytes), 0));
    EXPECT_EQ(huge[1], (Bytes{0xFF, 0x89}));
    EXPECT_EQ(huge[2], Bytes{0xFF});
    // Too long for a 16-bit length: the size is told, the block refused.
    const int size = catalogue.GetDriverBlockSize("huge");
    // Four bytes of length and sum, plus the three items' kMaxDriverItemBytes + 2 + 1 bytes.
    EXPECT_EQ(size, 4 + kMaxDriverItemBytes + 3);
    Bytes block(static_cast<size_t>(size));
    EXPECT_FALSE(catalogue.BuildDriverBlock("huge", block));
    EXPECT_EQ(ReadImageLength({SourceFolder() + "/tests/data/devices"}, "huge"), -1);
}
