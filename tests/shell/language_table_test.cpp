#include "shell/language_table.h"
#include "tests/support/temp_tree.h"

#include "platform/profile.h"

#include <gtest/gtest.h>

namespace {

class LanguageTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree.Write("bin/rf.lang",
                   "[En]\nS_OK=OK\nS_Only_En=English only\nS_Err7=%s: bad address %s\nS_Long=" +
                       QByteArray(3000, 'e') +
                       "\n[Simp]\nS_OK=\xE7\xA1\xAE\xE5\xAE\x9A\nS_Err7=%s\xEF\xBC\x9A\xE5\x9C\xB0\xE5\x9D\x80 %s\n");
    }
    void Load(const QByteArray& settings) {
        if (!settings.isNull())
            tree.Write("bin/rfcon.ini", settings);
        // Rewritten within the file system's time resolution at the same size.
        platform::ForgetCachedProfiles();
        table.LoadLanguage(tree.TreeFolders());
    }
    TempTree tree;
    CLanguageTable table;
};

}  // namespace

TEST_F(LanguageTableTest, LooksUpInTheCurrentLanguageOrShowsTheKey) {
    Load("[Language]\nv=Simp\n");
    EXPECT_EQ(table.Lookup("S_OK"), QStringLiteral("确定"));
    EXPECT_EQ(table.Lookup("S_Only_En"), "S_Only_En");
    EXPECT_EQ(table.Lookup("No such key"), "No such key");
    EXPECT_EQ(table.Format("S_Err7", {QString("P2"), QString("0xZZ")}), QStringLiteral("P2：地址 0xZZ"));
    table.SetLanguage("En");
    EXPECT_EQ(table.Lookup("S_Only_En"), "English only");
}

TEST_F(LanguageTableTest, LongTextsAreCutAtTheLookupBuffers) {
    Load("[Language]\nv=En\n");
    EXPECT_EQ(table.Lookup("S_Long"), QString(2047, 'e'));
    EXPECT_EQ(table.LookupInto("S_Long"), QString(1023, 'e'));
}

TEST_F(LanguageTableTest, MissingSettingsOrLanguageFileStillWork) {
    Load(QByteArray());
    EXPECT_EQ(table.LanguageName(), "En");
    EXPECT_TRUE(table.IsEnglish());
    table.LoadLanguage(ComputeFolders("/nonexistent/bin/paramora"));
    EXPECT_EQ(table.Lookup("S_OK"), "S_OK");
}

TEST_F(LanguageTableTest, NamesAndCodePages) {
    struct Row {
        const char* name;
        bool english, traditional, simplified;
        quint16 codePage;
    };
    const Row rows[] = {
        {"En", true, false, false, 1252},  {"en", true, false, false, 1252},
        {"Tran", false, true, false, 950}, {"SIMP", false, false, true, 936},
        {"Klingon", false, false, false, 1252},
    };
    for (const Row& row : rows) {
        Load("[Language]\nv=" + QByteArray(row.name) + "\n");
        EXPECT_EQ(table.IsEnglish(), row.english) << row.name;
        EXPECT_EQ(table.IsTraditional(), row.traditional) << row.name;
        EXPECT_EQ(table.IsSimplified(), row.simplified) << row.name;
        EXPECT_EQ(table.LanguageCodePage(), row.codePage) << row.name;
    }
}

TEST_F(LanguageTableTest, SavesTheLanguageIntoTheSettingsFile) {
    Load("[Language]\nv=En\n[SX_ID]\n0=5D43\n");
    table.SetLanguage("Simp");
    ASSERT_TRUE(table.SaveLanguage(tree.TreeFolders().SettingsFile));
    EXPECT_EQ(platform::ReadProfileString(tree.TreeFolders().SettingsFile, "Language", "v"), "Simp");
    EXPECT_EQ(platform::ReadProfileString(tree.TreeFolders().SettingsFile, "SX_ID", "0"), "5D43");
}
