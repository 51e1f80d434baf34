/*
 * Checks the device-file helpers. ParseDeviceVersion turns "major.minor" text into a 16-bit value.
 * ReadDeviceClass and ReadDeviceVersion read the v entries of the [filter] and [version] sections,
 * giving 0 for anything absent or not a number. IsHiddenModel picks out the superseded models that
 * the list leaves out. ListDeviceFiles and DeviceFilePath search an ordered list of folders, where
 * an earlier folder's file wins over a later one with the same name.
 */
#include "devices/device_file.h"
#include "tests/support/temp_tree.h"

#include <QFileInfo>

#include <gtest/gtest.h>

TEST(DeviceVersion, ParsesMajorPointMinor) {
    struct Row {
        const char* text;
        std::uint16_t version;
    };
    // The major part goes in the high byte and the minor part in the low byte: "2.10" is 2 << 8 |
    // 10 = 0x020A. "256.0" shows the major part is not limited to a byte: 256 << 8 is 0x10000,
    // which is 0 in 16 bits.
    const Row rows[] = {
        {"1.0", 0x0100},
        {"1.1", 0x0101},
        {"2.10", 0x020A},
        {"3", 0x0003},                        // no point: all minor
        {"", 0},                              // missing key
        {"1.256", 0x0100},                    // minor keeps its low 8 bits
        {"x.5", 0x0005},                      // no leading digits counts 0
        {"1.2.3", 0x0102},                    // only the first point splits
        {" 1. 1", 0x0101},                    // blanks before the digits
        {"1.1beta", 0x0101},                  // digits up to the first other character
        {"256.0", 0x0000},                    // kept to 16 bits
        {"99999999999.99999999999", 0xFFFF},  // clamped parts, no overflow
    };
    for (const Row& row : rows)
        EXPECT_EQ(ParseDeviceVersion(QString::fromLatin1(row.text)), row.version) << row.text;
}

TEST(DeviceIdentity, ReadsClassAndVersionFromTheFile) {
    TempTree tree;
    const QString full = tree.Write("Body/A.rfg", "[filter]\nv=5\n[version]\nv=2.1\n");
    const QString none = tree.Write("Body/B.rfg", "[Device_Description]\nS_P1_Col_Name=B\n");
    const QString text = tree.Write("Body/C.rfg", "[filter]\nv=tx\n");
    // "v=5" under [filter] is the class, and "v=2.1" under [version] parses to 0x0201.
    EXPECT_EQ(ReadDeviceClass(full), 5);
    EXPECT_EQ(ReadDeviceVersion(full), 0x0201);
    EXPECT_EQ(ReadDeviceClass(none), 0);
    EXPECT_EQ(ReadDeviceVersion(none), 0);
    // "tx" is not a number, so the class reads as 0. The same happens for a file without [filter]
    // and for a file that does not exist.
    EXPECT_EQ(ReadDeviceClass(text), 0);
    EXPECT_EQ(ReadDeviceClass(tree.Path("Body/missing.rfg")), 0);
    EXPECT_EQ(DeviceFilePath({tree.Path("Body")}, "A"), full);
}

TEST(DeviceIdentity, HidesTheTwoSupersededModelsUpToVersionOnePointZero) {
    struct Row {
        const char* name;
        std::uint16_t version;
        bool hidden;
    };
    // Name matching ignores case ("tq8808") but is otherwise exact, so "TQ8808A" and "TQ3308" stay
    // visible. Version 0x0100 (1.0) and below is hidden; 0x0101 and above is shown.
    const Row rows[] = {
        {"TQ3307", 0x0100, true},  {"tq8808", 0x0100, true},  {"TQ8808", 0x0000, true},   {"TQ8808", 0x0101, false},
        {"TQ3307", 0x0200, false}, {"TQ3308", 0x0100, false}, {"TQ8808A", 0x0100, false}, {"", 0, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(IsHiddenModel(QString::fromLatin1(row.name), row.version), row.hidden)
            << row.name << " " << row.version;
}

TEST(DeviceFolderListing, IsInNameOrderWithoutRegardToCase) {
    TempTree tree;
    for (const char* name :
         {"Body/b.rfg", "Body/A.rfg", "Body/c.RFG", "Body/a2.rfg", "Body/a.rfg", "Body/notes.txt", "Body/old.rfg.bak"})
        tree.Write(QString::fromLatin1(name), "[filter]\nv=1\n");
    tree.Write("Body/folder.rfg/inner.txt", "");
    QStringList names;
    for (const QString& path : ListDeviceFiles({tree.Path("Body")}))
        names << QFileInfo(path).fileName();
    // The order ignores case. "A.rfg" and "a.rfg" are equal by that rule and come out with "A.rfg"
    // first. The extension check also ignores case ("c.RFG"), while "old.rfg.bak", "notes.txt" and
    // the folder "folder.rfg" are left out.
    EXPECT_EQ(names, QStringList({"A.rfg", "a.rfg", "a2.rfg", "b.rfg", "c.RFG"}));
    EXPECT_TRUE(ListDeviceFiles({tree.Path("NoSuchFolder")}).isEmpty());
}

TEST(DeviceFolderListing, AUsersOwnFileHidesTheProgramsOfTheSameName) {
    TempTree tree;
    tree.Write("Program/A.rfg", "[filter]\nv=1\n");
    tree.Write("Program/B.rfg", "[filter]\nv=1\n");
    tree.Write("User/B.rfg", "[filter]\nv=2\n");
    tree.Write("User/C.rfg", "[filter]\nv=2\n");
    tree.Write("User/a.rfg", "[filter]\nv=2\n");
    const QStringList folders{tree.Path("User"), tree.Path("NoSuchFolder"), tree.Path("Program")};
    // Folders are searched in the order given, and a missing one is skipped. "a.rfg" in User hides
    // "A.rfg" in Program, so the shadowing also compares names without regard to case.
    EXPECT_EQ(ListDeviceFiles(folders),
              QStringList({tree.Path("User/a.rfg"), tree.Path("User/B.rfg"), tree.Path("User/C.rfg")}));
    EXPECT_EQ(DeviceFilePath(folders, "B"), tree.Path("User/B.rfg"));
    EXPECT_EQ(DeviceFilePath(folders, "a"), tree.Path("User/a.rfg"));
    // A device nowhere is expected in the program's folder.
    EXPECT_EQ(DeviceFilePath(folders, "D"), tree.Path("Program/D.rfg"));
}
