// The newest firmware file of a folder, by the version in the file names.

#include "fwupdate/firmware_files.h"
#include "tests/support/temp_tree.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

struct NewestCase {
    const char* name;
    QStringList files;
    // An empty `chosen` expects no result, and `version` is then left at its default of 0.
    QString chosen;  // empty: none
    quint16 version = 0;
};

// The tie case keeps "FW2_0012.hex" because '2' sorts before '_'. "1aBx" is read up to the 'x',
// giving 0x01AB, which beats 0x01AA. 0x12345 keeps only 0x2345, which still beats 0x0100.
const NewestCase kCases[] = {
    {"HigherVersionWins", {"FW_0010.hex", "FW_0012.hex"}, "FW_0012.hex", 0x0012},
    {"TieKeepsTheFirstByName", {"FW_0012.hex", "FW2_0012.hex"}, "FW2_0012.hex", 0x0012},
    {"NameWithoutUnderscoreIgnored", {"FW.hex"}, {}, 0},
    {"EmptyFolder", {}, {}, 0},
    {"VersionZeroNeverChosen", {"FW_0000.hex", "FW_zz.hex"}, {}, 0},
    {"LastUnderscoreCounts", {"W_1_0003.hex", "W_0002_1.hex"}, "W_1_0003.hex", 0x0003},
    {"HexDigitsUpToTheFirstOther", {"FW_1aBx.hex", "FW_01AA.hex"}, "FW_1aBx.hex", 0x01AB},
    {"NoPrefixOrBlankBeforeTheDigits", {"FW_0x13.hex", "FW_ 12.hex", "FW_0001.hex"}, "FW_0001.hex", 0x0001},
    {"ExtensionInAnyCase", {"fw_00A1.HEX", "fw_0090.hex"}, "fw_00A1.HEX", 0x00A1},
    {"OnlyTheLow16Bits", {"FW_12345.hex", "FW_0100.hex"}, "FW_12345.hex", 0x2345},
    {"OtherExtensionsIgnored", {"FW_0099.bin", "FW_0001.hex"}, "FW_0001.hex", 0x0001},
};

class FindNewest : public ::testing::TestWithParam<NewestCase> {};

TEST_P(FindNewest, ChoosesByTheVersionInTheName) {
    const NewestCase& row = GetParam();
    TempTree tree;
    // Named like the program's writer folder, though the function is given only the folder path.
    const QString folder = tree.Path(QStringLiteral("bin/WriterFW"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& file : row.files)
        tree.Write(QStringLiteral("bin/WriterFW/") + file, ":00000001FF\n");
    const auto newest = FindNewestFirmware(folder);
    if (row.chosen.isEmpty()) {
        EXPECT_FALSE(newest);
        return;
    }
    ASSERT_TRUE(newest);
    // The result is the full path built with the folder, not the bare file name.
    EXPECT_EQ(newest->path, QDir(folder).filePath(row.chosen));
    EXPECT_EQ(newest->version, row.version);
}

INSTANTIATE_TEST_SUITE_P(Table, FindNewest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FindNewest, FolderNamedLikeAFileAndMissingFolderGiveNothing) {
    TempTree tree;
    // A directory named like a firmware file is not a candidate, so the folder yields nothing.
    ASSERT_TRUE(QDir().mkpath(tree.Path(QStringLiteral("fw/FW_0050.hex"))));
    EXPECT_FALSE(FindNewestFirmware(tree.Path(QStringLiteral("fw"))));
    EXPECT_FALSE(FindNewestFirmware(tree.Path(QStringLiteral("missing"))));
}

}  // namespace
