#include "shell/folders.h"

#include <gtest/gtest.h>

TEST(Folders, SiblingsOfTheProgramFolder) {
    struct Row {
        const char* program;
        const char* programFolder;
        const char* parent;
    };
    const Row rows[] = {
        {"/A/B/prog", "/A/B", "/A"},
        {"/opt/paramora/stage/bin/paramora", "/opt/paramora/stage/bin", "/opt/paramora/stage"},
        {"/bin/paramora", "/bin", ""},
    };
    for (const Row& row : rows) {
        const Folders f = ComputeFolders(QString::fromLatin1(row.program));
        const QString parent = QString::fromLatin1(row.parent);
        EXPECT_EQ(f.ProgramFolder, row.programFolder);
        EXPECT_EQ(f.SettingsFile, QString::fromLatin1(row.programFolder) + "/rfcon.ini");
        EXPECT_EQ(f.DeviceFolder, parent + "/Body");
        EXPECT_EQ(f.ProjectFolder, parent + "/Config");
        EXPECT_EQ(f.DocFolder, parent + "/DOC");
    }
}
