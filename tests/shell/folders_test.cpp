/*
 * Tests how folders are derived from the program's path and where user data goes. ComputeFolders
 * is checked against a table: the settings file sits in the program folder, while Body, Config and
 * DOC sit in that folder's parent. UserDataTest puts the program under one temporary tree and the
 * XDG homes under another. PlaceUserData then either keeps everything beside the program or, when
 * the shared-folder mark file is present, sends settings, projects and a user device folder to the
 * XDG homes. It copies the settings only once, and when a folder cannot be made it names that
 * folder and leaves the computed folders as they were.
 */
#include "shell/folders.h"
#include "tests/support/temp_tree.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(Folders, SiblingsOfTheProgramFolder) {
    struct Row {
        const char* program;
        const char* programFolder;
        const char* parent;
    };
    // In the last row the program folder sits right under the root, so the parent is empty and the
    // derived folders become "/Body", "/Config" and "/DOC".
    const Row rows[] = {
        {"/A/B/prog", "/A/B", "/A"},
        {"/opt/paramora/stage/bin/paramora", "/opt/paramora/stage/bin", "/opt/paramora/stage"},
        {"/bin/paramora", "/bin", ""},
    };
    for (const Row& row : rows) {
        const Folders f = ComputeFolders(QString::fromLatin1(row.program));
        const QString parent = QString::fromLatin1(row.parent);
        EXPECT_EQ(f.ProgramFolder, row.programFolder);
        // The settings file belongs to the program folder itself, not to its parent.
        EXPECT_EQ(f.SettingsFile, QString::fromLatin1(row.programFolder) + "/rfcon.ini");
        EXPECT_EQ(f.DeviceFolders, QStringList{parent + "/Body"});
        EXPECT_EQ(f.ProjectFolder, parent + "/Config");
        EXPECT_EQ(f.DocFolder, parent + "/DOC");
    }
}

namespace {

// A program folder in a tree of its own, and the user's XDG homes in another.
class UserDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Only the settings file is written; the program path that Placed passes to ComputeFolders
        // is never created.
        program.Write("bin/rfcon.ini", "[Language]\nv=Simp\n");
        // Both homes point into the test's own tree, and TearDown unsets them so no later test
        // inherits them.
        qputenv("XDG_CONFIG_HOME", home.Path("config").toLocal8Bit());
        qputenv("XDG_DATA_HOME", home.Path("data").toLocal8Bit());
    }
    void TearDown() override {
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_DATA_HOME");
    }
    // Returns the folders even when placing fails, so a test can check that a failure leaves them
    // as computed.
    Folders Placed(bool& placed, QString& failure) const {
        Folders folders = ComputeFolders(program.Path("bin/paramora"));
        placed = PlaceUserData(folders, failure);
        return folders;
    }

    TempTree program;
    TempTree home;
};

}  // namespace

TEST_F(UserDataTest, AFolderTheUserOwnsKeepsEverythingBesideTheProgram) {
    bool placed = false;
    QString failure;
    const Folders folders = Placed(placed, failure);
    EXPECT_TRUE(placed);
    EXPECT_EQ(folders.SettingsFile, program.Path("bin/rfcon.ini"));
    EXPECT_EQ(folders.DeviceFolders, QStringList{program.Path("Body")});
    // Without the mark, the config home is not even created.
    EXPECT_FALSE(QFile::exists(home.Path("config")));
}

TEST_F(UserDataTest, ASharedFolderSendsSettingsProjectsAndOwnDevicesToTheUser) {
    // An empty file with the mark's name in the program folder is enough to switch to shared
    // placement.
    program.Write(QStringLiteral("bin/") + kSharedFolderMark, "");
    bool placed = false;
    QString failure;
    Folders folders = Placed(placed, failure);
    ASSERT_TRUE(placed) << failure.toStdString();
    EXPECT_EQ(folders.SettingsFile, home.Path("config/paramora/rfcon.ini"));
    EXPECT_EQ(folders.ProjectFolder, home.Path("data/paramora/Config"));
    // The user's device folder comes before the program's.
    EXPECT_EQ(folders.DeviceFolders, QStringList({home.Path("data/paramora/Body"), program.Path("Body")}));
    EXPECT_EQ(folders.DocFolder, program.Path("DOC"));
    QFile copy(folders.SettingsFile);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // The settings are copied byte for byte from the program folder.
    EXPECT_EQ(copy.readAll(), "[Language]\nv=Simp\n");
    copy.close();

    // The user's settings are theirs from then on.
    home.Write("config/paramora/rfcon.ini", "[Language]\nv=Tran\n");
    // Placing again does not overwrite a settings file the user already has, as the reread text
    // shows.
    folders = Placed(placed, failure);
    ASSERT_TRUE(placed);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "[Language]\nv=Tran\n");
}

TEST_F(UserDataTest, FoldersThatCannotBeMadeAreNamedAndChangeNothing) {
    program.Write(QStringLiteral("bin/") + kSharedFolderMark, "");
    // A file where the data home should be makes the folders below it impossible to create.
    home.Write("data", "a file where the data home should be");
    // Starts true, so a false result proves PlaceUserData wrote it.
    bool placed = true;
    QString failure;
    const Folders folders = Placed(placed, failure);
    EXPECT_FALSE(placed);
    // The failure names the project folder that could not be made.
    EXPECT_EQ(failure, home.Path("data/paramora/Config"));
    // Every folder, settings file included, stays where ComputeFolders put it beside the program.
    EXPECT_EQ(folders.SettingsFile, program.Path("bin/rfcon.ini"));
    EXPECT_EQ(folders.ProjectFolder, program.Path("Config"));
    EXPECT_EQ(folders.DeviceFolders, QStringList{program.Path("Body")});
}
