// The names and folders the emulator programs accept or make up.

#include "emulators/program/emulator_program.h"

#include "tests/support/temp_tree.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

namespace ep = emulator_program;

// The accepted rows use ASCII letters, digits, '-', '_' and '.', up to kMaxNameLength characters.
// An empty name, a leading dot, a slash, a blank, a non-ASCII letter or one character too many is
// refused.
TEST(EmulatorProgram, NamesThatCannotLeaveTheirFolder) {
    struct Row {
        std::string name;
        bool safe;
    };
    const Row rows[] = {
        {"writer-5D43-1234", true},
        {"bench_1.a", true},
        {std::string(ep::kMaxNameLength, 'a'), true},
        {std::string(ep::kMaxNameLength + 1, 'a'), false},
        {"", false},
        {".hidden", false},
        {"..", false},
        {"../x", false},
        {"a/b", false},
        {"a b", false},
        {"évboard", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ep::IsSafeName(row.name), row.safe) << row.name;
}

TEST(EmulatorProgram, DefaultNamesCarryKindNumberAndProcess) {
    // The process id of this test run, which DefaultName appends after the number.
    const std::string process = std::to_string(::getpid());
    // The number is written as four upper-case hex digits, so 0x0CEB keeps its leading zero.
    EXPECT_EQ(ep::DefaultName("writer", 0x5D43), "writer-5D43-" + process);
    EXPECT_EQ(ep::DefaultName("evboard", 0x0CEB), "evboard-0CEB-" + process);
    EXPECT_TRUE(ep::IsSafeName(ep::DefaultName("evboard", 0xFFFF)));
}

TEST(EmulatorProgram, OutputFoldersAreMadeWhenMissingButNeverOverAFile) {
    const TempTree tree;
    const QString missing = tree.Path(QStringLiteral("chips"));
    // A missing folder whose parent exists is created, with no read, write or execute rights for
    // others. A second call on the now existing folder also succeeds.
    ASSERT_TRUE(ep::UsableFolder(missing.toStdString()));
    EXPECT_TRUE(QFileInfo(missing).isDir());
    EXPECT_FALSE(QFileInfo(missing).permissions().testAnyFlags(QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));
    EXPECT_TRUE(ep::UsableFolder(missing.toStdString())) << "one that is there already";

    const QString file = tree.Write(QStringLiteral("notes.txt"), "kept");
    // A path that is a file is refused, and a folder whose parent is missing is not created.
    EXPECT_FALSE(ep::UsableFolder(file.toStdString()));
    EXPECT_FALSE(ep::UsableFolder(tree.Path(QStringLiteral("no/such/parent")).toStdString()));
}
