/*
 * Tests for driver file handling: choosing which driver file in a program folder to use, deriving
 * its tag from the file name, reading a device's mode and packages from the encoded driver file,
 * and packing the pin configuration, driver header and program settings blocks byte by byte. The
 * block tests read fields back with small little-endian helpers at fixed offsets, and pin
 * configuration blocks are checked through their table of 16-bit pin entries. Driver files are
 * written into a temporary "bin" folder with the container encoder, as LoadPackageData expects to
 * find them. The last test checks the driver file staged with the build against every sample
 * device file.
 */
#include "programming/driver_file.h"

#include "devices/container_file.h"
#include "devices/driver_catalogue.h"
#include "platform/profile.h"
#include "tests/support/temp_tree.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The cast to uint8 keeps bytes of 0x80 and above from being sign-extended as negative chars.
std::uint8_t At(const QByteArray& block, int offset) { return std::uint8_t(block[offset]); }
// Low byte first: bytes 0x34, 0x12 give 0x1234.
unsigned LE16(const QByteArray& block, int offset) { return At(block, offset) | unsigned(At(block, offset + 1)) << 8; }
// Two little-endian words, the one at offset becoming the low half.
unsigned LE32(const QByteArray& block, int offset) { return LE16(block, offset) | LE16(block, offset + 2) << 16; }

// Entries are 16-bit words from offset 137 up to 235, 49 slots at most, and the list ends at the
// first zero word.
std::vector<unsigned> PinEntries(const QByteArray& block) {
    std::vector<unsigned> entries;
    for (int offset = 137; offset < 235 && LE16(block, offset) != 0; offset += 2)
        entries.push_back(LE16(block, offset));
    return entries;
}

// Writes driver file text into a program folder the way the build ships it.
QString WriteDriverFile(const TempTree& tree, const QString& name, const QByteArray& text) {
    // EXPECT rather than ASSERT, so a failed encode is reported and the path is still returned to
    // the test.
    const QString path = tree.Path("bin/" + name);
    EXPECT_EQ(EncodeContainerData(text, path), ContainerCode::Ok);
    return path;
}

// count=4 means only Body1 to Body4 are read, so Body5 is ignored even though its device matches,
// and Body4 is simply absent.
const QByteArray kDriverText =
    "[Body]\n"
    "count=4\n"
    "Body1=TQ2105,21,3FF4,3FFF,0,0,2000,0x05,0000,18,0\n"
    "Body2=tq2105,21,3FF4,3FFF,0,0,2000,0x31,0000,18,0\n"  // a later line wins, name without case
    "Body3=TQ3307,33,3FF4,3FFF,0,0,2000,7,0000,20,0\n"
    "Body5=TQ3307,33,3FF4,3FFF,0,0,2000,9,0000,20,0\n"  // beyond count
    "[BodyPinConfig]\n"
    "TQ2105=3,1,9,2,4\n"  // config9 has no table row; the fourth number is beyond the count
    "[PinConfigTable]\n"
    "config1=1, SOP8 ,8,0,0xFF00,1,8\n"
    "config2=2,ICP8,8,0,0xFF00,1,5\n"
    "config4=4,QFN24,24,0,1\n";

}  // namespace

// A name qualifies only as DriverMCU_<number>_<number>.DRV, matched without case; the highest pair
// of numbers, compared as numbers, wins, and 0_0 never qualifies.
TEST(DriverFileChoice, NewestNumberedFileWins) {
    struct Row {
        const char* name;
        QStringList files;
        const char* expected;  // empty: none qualifies
    };
    const Row rows[] = {
        {"newer major", {"DriverMCU_1_9.DRV", "DriverMCU_2_0.DRV"}, "DriverMCU_2_0.DRV"},
        {"numbers, not text", {"DriverMCU_1_5.DRV", "DriverMCU_1_10.DRV"}, "DriverMCU_1_10.DRV"},
        {"0_0 never counts", {"DriverMCU_0_0.DRV"}, ""},
        {"first of equals", {"DriverMCU_1_5.DRV", "DriverMCU_01_05.DRV"}, "DriverMCU_01_05.DRV"},
        {"name and extension without case", {"drivermcu_3_1.drv", "DriverMCU_2_0.DRV"}, "drivermcu_3_1.drv"},
        {"other names skipped",
         {"Driver_9_9.DRV", "DriverMCUX_9_9.DRV", "DriverMCU_9.DRV", "DriverMCU_9_9.txt", "DriverMCU_1_1.DRV"},
         "DriverMCU_1_1.DRV"},
    };
    for (const Row& row : rows) {
        TempTree tree;
        for (const QString& file : row.files)
            tree.Write("bin/" + file, "x");
        // An empty expected name means FindDriverFile must return an empty path.
        const QString expected = *row.expected ? tree.Path(QString("bin/") + row.expected) : QString();
        EXPECT_EQ(FindDriverFile(tree.Path("bin")), expected) << row.name;
    }
    // A folder that does not exist also yields an empty path rather than an error.
    EXPECT_TRUE(FindDriverFile("/nonexistent/bin").isEmpty());
}

TEST(DriverFileChoice, TagComesFromTheFileNameOnly) {
    // The tag takes the name's parts after DriverMCU, lowercased and joined without underscores:
    // 2_0 gives "20".
    EXPECT_EQ(DriverTag("/opt/p/bin/DriverMCU_2_0.DRV"), "20");
    EXPECT_EQ(DriverTag("DriverMCU_1_5.DRV"), "15");
    EXPECT_EQ(DriverTag("/my_tools/DriverMCU_1_5.DRV"), "15");  // a "_" in a folder is no part of it
    EXPECT_EQ(DriverTag("DriverMCU_Beta_Build_12_3.drv"), "betabuild123");
    // "beta", "version", "12" and "3" joined make "betaversion123", which is cut to its first 12
    // characters.
    EXPECT_EQ(DriverTag("DriverMCU_Beta_Version_12_3.DRV"), "betaversion1");  // cut to 12
}

TEST(PackageData, ReadsModeNamesAndLinesOfTheDevice) {
    TempTree tree;
    WriteDriverFile(tree, "DriverMCU_1_0.DRV", kDriverText);
    PackageData package;
    QString error;
    // Body2 matches TQ2105 without case and comes later than Body1, so its 0x31 is the mode; SOP8
    // and ICP8 come from config1 and config2 through the BodyPinConfig line.
    ASSERT_TRUE(LoadPackageData(tree.Path("bin"), "TQ2105", package, error));
    EXPECT_EQ(package.mode, 0x31);
    EXPECT_EQ(package.names, QStringList({"SOP8", "ICP8"}));
    // Names are trimmed, but the configuration lines keep the text after "N," as written, blanks
    // included.
    EXPECT_EQ(package.configurationLines, QStringList({" SOP8 ,8,0,0xFF00,1,8", "ICP8,8,0,0xFF00,1,5"}));

    // The mode of a device without packages still comes from its line; the
    // line beyond the count is not read.
    package.names = QStringList{"stale"};
    ASSERT_TRUE(LoadPackageData(tree.Path("bin"), "TQ3307", package, error));
    EXPECT_EQ(package.mode, 7);
    EXPECT_TRUE(package.names.isEmpty());
    EXPECT_TRUE(package.configurationLines.isEmpty());

    // A device with no Body line still loads successfully, with mode 0 and no packages.
    ASSERT_TRUE(LoadPackageData(tree.Path("bin"), "TQ9999", package, error));
    EXPECT_EQ(package.mode, 0);
    EXPECT_TRUE(package.names.isEmpty());
}

TEST(PackageData, DamagedCountDoesNotHang) {
    TempTree tree;
    // The huge count must not make the loader try every index; the matching Body3 line is still
    // found, so the mode is 1.
    WriteDriverFile(tree, "DriverMCU_1_0.DRV",
                    "[Body]\ncount=0xFFFFFFFF\nBody3=TQ2105,21,3FF4,3FFF,0,0,2000,0x01,0000,18,0\n"
                    "Body03=TQ2105,21,3FF4,3FFF,0,0,2000,0x02,0000,18,0\n");  // no "Body%d" spelling
    PackageData package;
    QString error;
    ASSERT_TRUE(LoadPackageData(tree.Path("bin"), "TQ2105", package, error));
    EXPECT_EQ(package.mode, 1);
}

TEST(PackageData, MissingOrUndecodableDriverFileIsReported) {
    TempTree tree;
    PackageData package;
    QString error;
    // With no driver file in the folder the error key is S_Err67.
    EXPECT_FALSE(LoadPackageData(tree.Path("bin"), "TQ2105", package, error));
    EXPECT_EQ(error, "S_Err67");

    // A 0_0 file does not qualify, so this is still the missing-file case.
    tree.Write("bin/DriverMCU_0_0.DRV", "x");
    EXPECT_FALSE(LoadPackageData(tree.Path("bin"), "TQ2105", package, error));
    EXPECT_EQ(error, "S_Err67");

    // The file is found but cannot be decoded: S_Err68, and the package names come back empty.
    tree.Write("bin/DriverMCU_1_0.DRV", kDriverText);  // plain text, not a container
    EXPECT_FALSE(LoadPackageData(tree.Path("bin"), "TQ2105", package, error));
    EXPECT_EQ(error, "S_Err68");
    EXPECT_TRUE(package.names.isEmpty());
}

TEST(PinConfigBlock, FillsEveryField) {
    // The name and two numbers come first and the pin tokens follow; the two numbers land at
    // offsets 17 and 19.
    const std::optional<QByteArray> block = BuildPinConfig("ICP8,0x1234,0x89ABCDEF,0xFF00,1,8,0xFD00,2");
    ASSERT_TRUE(block);
    ASSERT_EQ(block->size(), kPinConfigBytes);
    // The block starts with its own length: 274, which is kPinConfigBytes, as the sum at 272 being
    // the last two bytes shows.
    EXPECT_EQ(LE16(*block, 0), 274u);
    EXPECT_EQ(At(*block, 2), 0x01);
    EXPECT_EQ(LE16(*block, 3), 0x0010u);
    EXPECT_EQ(block->mid(5, 11), QByteArray(11, '\0'));
    EXPECT_EQ(At(*block, 16), 4);
    EXPECT_EQ(LE16(*block, 17), 0x1234u);
    EXPECT_EQ(LE32(*block, 19), 0x89ABCDEFu);
    // The name field is 114 bytes from offset 23, padded with zeros.
    EXPECT_EQ(block->mid(23, 114), QByteArray("ICP8") + QByteArray(110, '\0'));
    EXPECT_EQ(PinEntries(*block), (std::vector<unsigned>{0x2041, 0x2048, 0x1442}));
    EXPECT_EQ(block->mid(143, 92), QByteArray(92, '\0'));  // unused slots
    EXPECT_EQ(LE32(*block, 235), 0x04811E80u);
    EXPECT_EQ(LE32(*block, 239), 0x0F83E082u);
    EXPECT_EQ(LE16(*block, 243), 0xC090u);
    EXPECT_EQ(LE16(*block, 245), 0x238Cu);
    EXPECT_EQ(block->mid(247, 25), QByteArray(25, '\0'));
    // Every byte except the last two is summed, and with the stored 16-bit value added the total
    // must be a multiple of 0x10000.
    unsigned sum = 0;
    for (int i = 0; i < kPinConfigBytes - 2; ++i)
        sum += At(*block, i);
    EXPECT_EQ((sum + LE16(*block, 272)) % 0x10000, 0u);
    // The stored sum is also required to be nonzero.
    EXPECT_NE(LE16(*block, 272), 0u);
}

TEST(PinConfigBlock, PinTokensBecomeEntries) {
    struct Row {
        const char* tokens;
        std::optional<std::vector<unsigned>> entries;  // nothing: refused
    };
    const Row rows[] = {
        {"1,2,1", std::nullopt},
        {"1,2,0xFB00,1", std::vector<unsigned>{0x0041, 0x0042, 0x2441}},
        {"0xFB00,3,4,4", std::nullopt},  // the repeat is allowed once only
        {"0xFB00,3,4", std::vector<unsigned>{0x2443, 0x3044}},
        {"0xFE00,5,,7", std::vector<unsigned>{0x3045, 0xC447}},
        // A group's first member is not marked used, so it may come again.
        {"0xFE00,5,7,7", std::vector<unsigned>{0x3045, 0xC047, 0xC447}},
        {"0xFE00,5,,5", std::nullopt},
        {"0xFE00,,5", std::vector<unsigned>{0xC045}},  // an empty pin after the marker is skipped
        {"0xFE00,0,,,,,,,,,,,1", std::vector<unsigned>{0x3040, 0xEA41}},
        {"0xFE00,0,,,,,,,,,,,,,,1", std::vector<unsigned>{0x3040, 0xCF41}},
        {"0xFE00,0,,,,,,,,,,,,,,,1", std::vector<unsigned>{0x3040, 0x0041}},  // beyond the table
        {"0xFF00,3,0xFD00,4,,5", std::vector<unsigned>{0x2043, 0x1444, 0x1445}},
        {"48H,0x30", std::nullopt},  // number texts: both are pin 48
        {"48", std::vector<unsigned>{0x0070}},
        {"49", std::nullopt},
        {"0xFF00,0xFD00", std::vector<unsigned>{}},
    };
    for (const Row& row : rows) {
        // The prefix gives the name and the two numbers, so each row holds only pin tokens; a row
        // without entries expects the build to be refused.
        const std::optional<QByteArray> block = BuildPinConfig(QString("SOP8,8,0,") + row.tokens);
        ASSERT_EQ(block.has_value(), row.entries.has_value()) << row.tokens;
        if (block) {
            EXPECT_EQ(PinEntries(*block), *row.entries) << row.tokens;
        }
    }
}

TEST(PinConfigBlock, EntriesBeyondTheBlockAreRefused) {
    QString line = "SOP48,48,0";
    // Pins 0 to 48 make 49 entries, filling every slot from 137 to 235.
    for (int pin = 0; pin <= 48; ++pin)
        line += QString(",%1").arg(pin);
    const std::optional<QByteArray> full = BuildPinConfig(line);
    ASSERT_TRUE(full);
    // The last slot is at 137 + 2 * 48 = 233 and holds 0x40 + 48 = 0x70, the same entry the "48"
    // row gives.
    EXPECT_EQ(LE16(*full, 137 + 2 * 48), 0x0040u + 48);
    // One more entry would run past the slots, so the whole block is refused.
    EXPECT_FALSE(BuildPinConfig(line + ",0xFB00,0"));
}

TEST(PinConfigBlock, PackageNameKindAndCut) {
    struct Row {
        const char* name;
        int kind;
    };
    for (const Row& row :
         {Row{"ICP8", 4}, Row{"icp-8", 4}, Row{"DICE", 4}, Row{"dice-32", 4}, Row{"SOP8", 0}, Row{"XICP8", 0}}) {
        const std::optional<QByteArray> block = BuildPinConfig(QString(row.name) + ",8,0,1");
        ASSERT_TRUE(block) << row.name;
        EXPECT_EQ(At(*block, 16), row.kind) << row.name;
    }
    // A 200-character name is cut to the 114 bytes of its field without spilling into the pin
    // table.
    const std::optional<QByteArray> block = BuildPinConfig(QString(200, u'N') + ",8,0,1");
    ASSERT_TRUE(block);
    EXPECT_EQ(block->mid(23, 114), QByteArray(114, 'N'));
    EXPECT_EQ(PinEntries(*block), std::vector<unsigned>{0x41});
}

TEST(DriverHeaderBlock, FieldsAndSums) {
    // Only the file name of the path is kept, the 16-bit value is stored low byte first, and the
    // version loses its dots.
    const QByteArray header = BuildDriverHeader("C:\\p\\ab.efs", 0x1234, "1.65.2", "20", "TQ8808");
    ASSERT_EQ(header.size(), kDriverHeaderBytes);
    EXPECT_EQ(header.left(30), QByteArray("ab.efs") + QByteArray(24, '\0'));
    EXPECT_EQ(At(header, 30), 0x34);
    EXPECT_EQ(At(header, 31), 0x12);
    // The bytes of "ab.efs" add to 559; with 0x34 and 0x12 that is 629, 0x0275.
    EXPECT_EQ(LE16(header, 32), 0x0275u);  // "ab.efs" 559 + 0x34 + 0x12
    EXPECT_EQ(At(header, 34), 0x5A);
    EXPECT_EQ(header.mid(35, 4), "1652");
    EXPECT_EQ(header.mid(39, 12), QByteArray("20") + QByteArray(10, '\0'));
    EXPECT_EQ(header.mid(51, 12), QByteArray("TQ8808") + QByteArray(6, '\0'));
    // The sum takes the byte at 34 and the three text fields: 90 + 206 + 98 + 381 = 775, 0x0307.
    EXPECT_EQ(LE16(header, 63), 0x0307u);  // 0x5A + "1652" + "20" + "TQ8808"
}

TEST(DriverHeaderBlock, NamesAreCutToTheirFields) {
    const QByteArray header = BuildDriverHeader("/home/u/projects/a_project_name_of_forty_characters.efs", 0,
                                                "12.345.6", "betaversion123", "TQ8808-EXTENDED");
    EXPECT_EQ(header.left(30), "a_project_name_of_forty_charac");
    EXPECT_EQ(header.mid(35, 4), "1234");
    EXPECT_EQ(header.mid(39, 12), "betaversion1");
    EXPECT_EQ(header.mid(51, 12), "TQ8808-EXTEN");
    // Both '\\' and '/' are treated as separators, and a name shorter than the field is padded
    // with zeros.
    EXPECT_EQ(BuildDriverHeader("C:\\dir/sub\\x.efs", 0, "", "", "").left(6), QByteArray("x.efs\0", 6));
    EXPECT_EQ(BuildDriverHeader("ab.efs", 0, "", "", "").left(6), QByteArray("ab.efs"));
}

TEST(ProgramSettingsBlock, LengthsLowByteAndSum) {
    // Expected bytes are compared whole as hex text, so any change in length, order or sum shows.
    EXPECT_EQ(BuildProgramSettings(program_flags::kPage, 300).toHex(), "06000e2c4000");
    EXPECT_EQ(BuildProgramSettings(program_flags::kPage | program_flags::kUserData, 256).toHex(), "06001e002400");
}

TEST(PackageSelection, EntriesAndChosenIndex) {
    const QStringList packages = {"ICP8", "SOP8"};
    EXPECT_EQ(PackageEntries(packages, 0), packages);
    // A low nibble that is not zero splits each ICP package into 3V and 5V entries; other packages
    // stay as they are.
    EXPECT_EQ(PackageEntries(packages, 1), QStringList({"ICP8 3V", "ICP8 5V", "SOP8"}));
    EXPECT_EQ(PackageEntries(packages, 0x10), packages);  // only the low 4 bits offer supplies
    // An empty name produces no entry, and the ICP match ignores case.
    EXPECT_EQ(PackageEntries({"", "icp6"}, 2), QStringList({"icp6 3V", "icp6 5V"}));

    struct Row {
        QStringList names;
        int mode;
        const char* entry;
        int index;
    };
    const Row rows[] = {
        {packages, 1, "ICP8 5V", 0},
        {packages, 1, "ICP8 3V", 0},
        {packages, 1, "SOP8", 1},
        {packages, 0, "SOP8", 1},
        {{"", "icp6"}, 2, "icp6 5V", 1},          // empty names keep their place
        {{"SOP8", "ICP 8"}, 1, "ICP 8 5V", 0},    // cut at the blank: no such package
        {{"SOP8", "QFN", "SOP8"}, 0, "SOP8", 2},  // the later of equal names
        {packages, 0, "TSSOP", 0},
    };
    // The entry is cut at its first blank and matched to a name; with equal names the later one is
    // chosen, and no match gives index 0.
    for (const Row& row : rows)
        EXPECT_EQ(PackageIndexOf(row.entry, row.names, row.mode), row.index) << row.entry;
}

// The driver file the build ships covers every sample device, and its lines
// agree with the device files on the image length.
TEST(ShippedDriverFile, CoversEverySampleDevice) {
    const QString bin = StagedProgramFolder();
    // The device files are looked up in the Body folder beside the program folder.
    const QString bodyFolder = QDir(bin).filePath("../Body");
    const QString driverFile = FindDriverFile(bin);
    ASSERT_FALSE(driverFile.isEmpty());
    const std::optional<DecodedTempFile> plain = DecodeToTempFile(driverFile, bin);
    ASSERT_TRUE(plain);
    // The count limits which BodyN keys are read, as the loader does.
    const int lines = platform::ReadProfileString(plain->Path(), "Body", "count").toInt();

    const QStringList devices = QDir(bodyFolder).entryList({"*.rfg"}, QDir::Files);
    ASSERT_FALSE(devices.isEmpty());
    bool sawIcpChoice = false;
    for (const QString& file : devices) {
        const QString device = QFileInfo(file).completeBaseName();
        QStringList body;
        // Unlike the loader, this loop stops at the first line whose device name matches exactly.
        for (int i = 1; i <= lines && body.isEmpty(); ++i) {
            const QStringList fields =
                platform::ReadProfileString(plain->Path(), "Body", QString("Body%1").arg(i)).split(u',');
            if (fields.front() == device)
                body = fields;
        }
        ASSERT_GE(body.size(), 11) << device.toStdString();
        // Field 9 of the device's line is read as hex and must equal the image length read from
        // its device file.
        EXPECT_EQ(body[9].toInt(nullptr, 16), ReadImageLength({bodyFolder}, device)) << device.toStdString();

        PackageData package;
        QString error;
        ASSERT_TRUE(LoadPackageData(bin, device, package, error)) << device.toStdString();
        // TQ3307 is expected to be the only sample device without packages.
        EXPECT_EQ(package.names.isEmpty(), device == "TQ3307") << device.toStdString();
        for (const QString& line : package.configurationLines)
            EXPECT_TRUE(BuildPinConfig(line)) << line.toStdString();
        // At least one device has to offer a supply choice, that is, more entries than package
        // names.
        sawIcpChoice = sawIcpChoice || PackageEntries(package.names, package.mode & 0x0F).size() > package.names.size();
    }
    EXPECT_TRUE(sawIcpChoice);
}
